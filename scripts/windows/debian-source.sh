#!/usr/bin/env bash
# Fetches and unpacks Debian's source of a package, with Debian's own patches applied, into PLACE/src
# through a sources list of our own: the system's apt settings stay as they are. The archive and
# release are the system's own, as its apt sources name them (one-line or deb822 form). Prints the
# source folder on its last line; a folder unpacked before is reused.
# Usage: debian-source.sh PACKAGE VERSION PLACE
set -euo pipefail
package=$1
version=$2
place=$3

source_dir=$(echo "$place"/src/"$package"-*/ | cut -d' ' -f1)
if [ -d "$source_dir" ]; then
    echo "$source_dir"
    exit 0
fi
apt_dir="$place/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
archive=$( { grep -hE '^deb[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
               | awk '{ for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\//) { print $i; break } }'
             grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{ for (i = 2; i <= NF; i++) print $i }'
           } | grep -v -- '-security' | head -n 1)
if [ -z "$archive" ] || [ -z "$codename" ]; then
    echo "No Debian archive in the system's apt sources to fetch $package's source from" >&2
    exit 1
fi
echo "deb-src $archive $codename main" >"$apt_dir/sources.list"
apt_options=(-q -o Dir::Etc::sourcelist="$apt_dir/sources.list" -o Dir::Etc::sourceparts=-
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
echo "Fetching the source of $package $version" >&2
apt-get "${apt_options[@]}" update >&2
rm -rf "$place/src" && mkdir -p "$place/src"
# dpkg-source unpacks it and applies Debian's own patches.
(cd "$place/src" && apt-get "${apt_options[@]}" source "$package=$version" >&2)
echo "$place"/src/"$package"-*/ | cut -d' ' -f1
