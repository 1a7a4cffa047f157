#!/usr/bin/env bash
# Usage: validate-install.sh CMAKE BUILD_DIR APP_ID
# Installs the build under a scratch DESTDIR with prefix /usr, checks that every file is where a
# desktop expects it, and runs desktop-file-validate and appstreamcli on the installed files.
set -euo pipefail
cmake=$1 build_dir=$2 app_id=$3

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" "$cmake" --install "$build_dir" --prefix /usr >/dev/null
root=$stage/usr

status=0
for f in bin/datalogger bin/datalogger-cli share/man/man1/datalogger.1 share/man/man1/datalogger-cli.1 \
         share/applications/$app_id.desktop \
         share/metainfo/$app_id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$app_id.svg \
         lib/udev/rules.d/69-datalogger.rules; do
  if [ ! -f "$root/$f" ]; then
    echo "FAIL: $f was not installed"
    status=1
  fi
done
[ -x "$root/bin/datalogger" ] || { echo "FAIL: bin/datalogger is not executable"; status=1; }
[ -x "$root/bin/datalogger-cli" ] || { echo "FAIL: bin/datalogger-cli is not executable"; status=1; }
[ $status -eq 0 ] || exit $status

desktop-file-validate "$root/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml"
# The tree check also ties the metainfo to the installed desktop entry and icon.
appstreamcli validate-tree --no-net "$root"

rules=$root/lib/udev/rules.d/69-datalogger.rules
for product in 2012 2014 2015; do
  if ! grep -Eq '^SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="2058", ATTRS\{idProduct\}=="'"$product"'", GROUP="datalogger", MODE="0660", TAG\+="uaccess"$' "$rules"; then
    echo "FAIL: the udev rule does not give product $product to the seat's user and the group datalogger"
    status=1
  fi
done

# The window's man page names every option its --help names (in roff, a minus is written \-).
page=$root/share/man/man1/datalogger.1
options=$(QT_QPA_PLATFORM=offscreen "$root/bin/datalogger" --help | grep -oE '(^|[[ ,|])--?[a-z][a-z-]*' | sed 's/^[[ ,|]*//' | sort -u)
[ -n "$options" ] || { echo "FAIL: no option found in 'datalogger --help'"; status=1; }
for option in $options; do
  if ! grep -qF -- "${option//-/\\-}" "$page"; then
    echo "FAIL: datalogger.1 does not name $option"
    status=1
  fi
done
exit $status
