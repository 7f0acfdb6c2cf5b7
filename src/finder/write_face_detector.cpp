// Writes dlib's detector of faces seen from the front as a C++ source file of
// its bytes, serialised plainly: dlib keeps it compressed, and takes a third
// of a second of every helper's start to decode it, where reading it plainly
// takes milliseconds.
#include <dlib/image_processing/frontal_face_detector.h>

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_face_detector FILE.cpp\n");
        return 2;
    }
    std::ostringstream bytes;
    dlib::serialize(dlib::get_frontal_face_detector(), bytes);
    const std::string data = bytes.str();
    std::ofstream out(argv[1]);
    out << "// Written by write_face_detector at build time.\n#include <cstddef>\n\n"
           "namespace finder {\nextern const unsigned char frontalFaceDetector[] = {";
    for (std::size_t i = 0; i < data.size(); ++i)
        out << (i % 24 == 0 ? "\n" : "") << unsigned(static_cast<unsigned char>(data[i])) << ',';
    out << "\n};\nextern const std::size_t frontalFaceDetectorSize = " << data.size()
        << ";\n} // namespace finder\n";
    return out.good() ? 0 : 1;
}
