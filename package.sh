#!/usr/bin/env bash
# Builds the Debian package from this tree, ferrit_VERSION_ARCH.deb in
# OUTPUT_DIR (default build-package/), and checks it with lintian: no error,
# and no warning that a lintian override in debian/ does not explain.
# Installs what is missing first (apt-get, when run as root), the build
# dependencies that debian/control names included.
#
#   ./package.sh [OUTPUT_DIR]
set -euo pipefail
output=$(realpath -m "${1:-$(dirname "$0")/build-package}")
cd "$(dirname "$0")"
source scripts/ensure-packages.sh
ensure_packages "${PACKAGE_PACKAGES[@]}"
ensure_build_dependencies

# Only what an earlier run made there is removed.
mkdir -p "$output"
rm -rf "$output/source"
rm -f "$output"/ferrit_* "$output"/ferrit-dbgsym_*
mkdir "$output/source"
# dpkg-buildpackage builds in the tree it is given and writes the package
# beside it: a copy of this tree in OUTPUT_DIR keeps both out of the way.
# The copy holds what a clone would, with the changes not yet committed.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    while IFS= read -r -d '' file; do
        if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
    done < <(git ls-files -z --cached --others --exclude-standard) |
        tar --null --files-from=- -cf - | tar -xf - -C "$output/source"
else
    tar --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$output/source"
fi

(cd "$output/source" && dpkg-buildpackage -b -us -uc -jauto)
package=$(echo "$output"/ferrit_*.deb)
[ -f "$package" ] || {
    echo "package.sh: dpkg-buildpackage made no package" >&2
    exit 1
}
lintian --fail-on error,warning "$package"
echo "$package"
