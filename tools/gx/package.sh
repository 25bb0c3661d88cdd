#!/usr/bin/env bash
# ./gx package: the desktop program as a Debian package (menu entry, icon,
# the program in its own folder /opt/gantrex) and as the signed release that
# the program's update check accepts (the folder as a .tar.gz, its minisign
# signature naming the version, and latest.json).
#
# Settings (environment):
#   GX_PACKAGE_OUT        where the files go (default build/package)
#   GX_RELEASE_KEY        minisign secret key without a password (default
#                         .gx/release/release.key, made on first use)
#   GX_RELEASE_BASE_URL   https address the release archive is published under
set -euo pipefail
. "$GX_ROOT/tools/gx/lib.sh"

bin=$GX_BUILD_DIR/shell/gantrex
config=$GX_BUILD_DIR/shell/generated/BuildConfig.h
packaging=$GX_ROOT/shell/packaging
out=${GX_PACKAGE_OUT:-$GX_BUILD_DIR/package}
key=${GX_RELEASE_KEY:-$GX_STATE/release/release.key}
base_url=${GX_RELEASE_BASE_URL:-https://updates.gantrex.invalid/linux}

[ -x "$bin" ] && [ -f "$config" ] || gx_die "The desktop program is not built (build/shell/gantrex); run ./gx build first."
for tool in dpkg-deb dpkg-shlibdeps minisign strip; do
  command -v "$tool" >/dev/null || gx_die "$tool is missing; ./gx setup installs it."
done

build_setting() { sed -n "s/.*\\b$1 = \"\\(.*\\)\";/\\1/p" "$config"; }
version=$(build_setting version)
app_id=$(build_setting applicationId)
product=$(build_setting productName)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+ ]] || gx_die "The build's version '$version' is not a semantic version."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# The program's folder: the program and the marker that lets its updater replace it.
folder=$work/folder
mkdir -p "$folder"
install -m 755 "$bin" "$folder/gantrex"
# The build keeps its debugging information; people get the program without it.
strip --strip-unneeded "$folder/gantrex" || gx_die "strip could not make the program smaller."
install -m 644 "$packaging/gantrex-folder.txt" "$folder/gantrex-folder.txt"

# ---- the Debian package
root=$work/deb
mkdir -p "$root/DEBIAN" "$root/opt" "$root/usr/bin" "$root/usr/share/applications" \
  "$root/usr/share/icons/hicolor/scalable/apps"
cp -a "$folder" "$root/opt/gantrex"
ln -s ../../opt/gantrex/gantrex "$root/usr/bin/gantrex"
sed -e "s/@PRODUCT@/$product/" -e "s/@APP_ID@/$app_id/" "$packaging/gantrex.desktop.in" \
  >"$root/usr/share/applications/$app_id.desktop"
install -m 644 "$packaging/gantrex.svg" "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg"

# The libraries the program links, as Debian's own dependency tool reads them;
# the web engine's helper process and data are not linked, so they are named.
mkdir -p "$work/shlibs/debian"
printf 'Source: gantrex\n\nPackage: gantrex\nArchitecture: amd64\n' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$root/opt/gantrex/gantrex" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || gx_die "dpkg-shlibdeps could not work out the program's libraries."
grep -q 'libqt6webenginecore6-bin' <<<"$depends" || depends="$depends, libqt6webenginecore6-bin"
depends="$depends, libqt6webengine6-data"
size=$(du -sk "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<TEXT
Package: gantrex
Version: $version
Architecture: amd64
Maintainer: Gantrex <support@gantrex.invalid>
Installed-Size: $size
Depends: $depends
Recommends: gnome-keyring
Section: misc
Priority: optional
Description: $product office app for small building companies
 Projects and sites, crew hours and payroll export, estimates, change orders
 and progress invoices, a permit-fed sales pipeline, safety forms from crews'
 phones, and the people of the company.
TEXT
deb=$out/gantrex_${version}_amd64.deb
dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null || gx_die "dpkg-deb could not build the package."
gx_say "package: $deb"

# ---- the signed release
if [ ! -f "$key" ]; then
  mkdir -p "$(dirname "$key")"
  minisign -G -W -f -s "$key" -p "${key%.key}.pub" >/dev/null || gx_die "minisign could not make a release key."
  chmod 600 "$key"
  gx_say "made a new release key $key (keep it private)"
fi
public=${key%.key}.pub
[ -f "$public" ] || gx_die "The public key $public of the release key is missing."
archive_name=gantrex-$version-linux-x86_64.tar.gz
archive=$out/$archive_name
tar -czf "$archive" -C "$folder" --owner=0 --group=0 gantrex gantrex-folder.txt
minisign -S -s "$key" -m "$archive" -x "$archive.minisig" -t "gantrex version:$version" >/dev/null ||
  gx_die "minisign could not sign the release."
printf '{"version":"%s","notes":"","pub_date":"%s","platforms":{"linux-x86_64":{"url":"%s/%s","signature":"%s"}}}\n' \
  "$version" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$base_url" "$archive_name" "$(base64 -w0 "$archive.minisig")" \
  >"$out/latest.json"
gx_say "release: $archive, signed (public key for GX_UPDATE_PUBLIC_KEY: $(base64 -w0 "$public"))"
