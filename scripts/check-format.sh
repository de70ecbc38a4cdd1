#!/usr/bin/env bash
# Fails when a C++ source that git knows differs from what clang-format makes
# of it with the committed .clang-format; names each such file.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
while IFS= read -r -d '' file; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        echo "not formatted: $file (clang-format -i $file)" >&2
        status=1
    fi
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
exit $status
