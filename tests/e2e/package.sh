#!/usr/bin/env bash
# Install and the Debian package: the installed desktop entry and metainfo
# validate, the .deb's dependencies come from the binary, and the program
# installed from it starts and shows its window. BUILD is the build folder.
. "$(dirname "$0")/lib.sh"
: "${BUILD:?BUILD must name the build folder}"
id=example.quenlor.Brimlow

cmake --install "$BUILD" --prefix "$work/prefix" >/dev/null
share=$work/prefix/share
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop entry"
grep -q "^Exec=brimlow %f$" "$share/applications/$id.desktop" || fail "no %f in Exec"
grep -q "^MimeType=.*image/jpeg" "$share/applications/$id.desktop" || fail "no MimeType"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml" || fail "metainfo"
[ "$(identify -format %wx%h "$share/icons/hicolor/32x32/apps/$id.png")" = 32x32 ] || fail "32x32 icon"
[ "$(identify -format %wx%h "$share/icons/hicolor/48x48/apps/$id.png")" = 48x48 ] || fail "48x48 icon"
grep -q '<svg' "$share/icons/hicolor/scalable/apps/$id.svg" || fail "scalable icon"
[ -x "$work/prefix/bin/brimlow" ] || fail "no bin/brimlow"
[ -x "$work/prefix/libexec/brimlow/brimlow-redact" ] || fail "no 自动打码 helper"
[ -f "$work/prefix/libexec/brimlow/libbrimlow_heif.so" ] || fail "no HEIF module"

cpack --config "$BUILD/CPackConfig.cmake" -B "$work/deb" >/dev/null
deb=$(ls "$work"/deb/brimlow_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks Qt: $depends"
grep -q 'qt6-image-formats-plugins' <<<"$depends" || fail "Depends lacks the image format plugins: $depends"
grep -q 'qt6-translations-l10n' <<<"$depends" || fail "Depends lacks Qt's translations: $depends"
for needed in libheif1 libtesseract5 libzbar0 tesseract-ocr-chi-sim tesseract-ocr-eng; do
    grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

# Unpacked into a scratch root, not installed on the system.
dpkg-deb -x "$deb" "$work/root"
start_display
install_fake_browser
launch "$work/root/usr/bin/brimlow"
app=$started
window=$(wait_window) || fail "the packaged program shows no window"
close_window "$window" "$app"
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
rm -rf "$work/root"
echo "PASS: package"
