#!/usr/bin/env bash
# Installs the independent OAuth 2.0 server the OAuth tests log in against
# (oauth2-mock-server from the npm registry, pinned by package-lock.json) into
# <build folder>/oauth-mock-server, once. Without Node.js and npm it says so
# and the test that needs it is skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target="$1/oauth-mock-server"
command -v npm >/dev/null 2>&1 || { echo "oauth mock server: npm is not installed; its test is skipped"; exit 0; }
if [ -x "$target/node_modules/.bin/oauth2-mock-server" ] && cmp -s "$here/package-lock.json" "$target/package-lock.json"; then
    exit 0
fi
mkdir -p "$target"
cp "$here/package.json" "$here/package-lock.json" "$target/"
(cd "$target" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) \
    || echo "oauth mock server: npm ci failed; its test is skipped"
