#pragma once

// How the window and its helper brimlow-redact speak: both include this.
//
//   brimlow-redact VERSION WIDTH HEIGHT MEMORY-LIMIT
//
// looks at one picture. The helper is started in a process group of its
// own, which the window kills on every path: a cancel, output that ends
// without a plan, a plan that does not parse, and the program's end. Its
// descriptors:
//   0            ends once the picture is whole (the window closes it)
//   1            the plan, as JSON (plan.h); the helper closes it once written
//   `picture`    the picture, `bytesPerPixel` bytes of grey a pixel, WIDTH
//                to a row, no padding, sealed: the helper maps it read-only
//   `life`       never written: it ends when the window's process ends,
//                however that ends, and the helper then ends too. No thread
//                of the window need outlive the helper.
//
//   brimlow-redact VERSION serve ENGINES MEMORY-LIMIT
//
// looks at one picture after another, its engines loaded once, for a
// program that covers many: ENGINES of each language (up to `mostEngines`),
// or 0 for as many as the cores leave room for, where it is the only
// helper at work. Descriptors 0 and 1 are then one socket, and
// `life` is as above. Each request is a line "WIDTH HEIGHT\n" and the
// picture's bytes, as above; each answer a line "LENGTH\n" and the plan,
// LENGTH bytes of JSON. The helper ends once the requests end.
//
// A helper that speaks another version exits with `wrongUse`.
namespace redaction::protocol {

inline constexpr int version = 3;
inline constexpr char serve[] = "serve";
inline constexpr int mostEngines = 16;
inline constexpr int picture = 3;
inline constexpr int life = 4;

// Grey: the text engines, zbar, the face model and the avatars' layout all
// look at grey (the face model finds the sample photos' faces in grey too),
// and a whole photo costs a quarter of its colour.
inline constexpr int bytesPerPixel = 1;

// Exit statuses besides 0 (the plan written) and 1 (it could not be).
inline constexpr int wrongUse = 2; // arguments or descriptors not as above
inline constexpr int outOfMemory = 3;

} // namespace redaction::protocol
