#!/usr/bin/env bash
# appstreamcli must pass the metainfo, and each of its screenshots must be a
# picture of the gallery.
set -u
metainfo=${1:?usage: validate_metainfo.sh FILE.metainfo.xml GALLERY_DIR}
gallery=${2:?usage: validate_metainfo.sh FILE.metainfo.xml GALLERY_DIR}
command -v appstreamcli >/dev/null 2>&1 || { echo "FAIL: appstreamcli is not installed" >&2; exit 1; }
appstreamcli validate --no-net "$metainfo" || { echo "FAIL: appstreamcli rejects $metainfo" >&2; exit 1; }

images=$(sed -n 's:.*<image>\(.*\)</image>.*:\1:p' "$metainfo")
[ -n "$images" ] || { echo "FAIL: no screenshots in $metainfo" >&2; exit 1; }
for url in $images; do
  [ -f "$gallery/${url##*/}" ] || { echo "FAIL: screenshot $url is no picture in $gallery" >&2; exit 1; }
done
echo "PASS: $metainfo with $(wc -w <<<"$images") screenshots"
