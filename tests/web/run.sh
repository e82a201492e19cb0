#!/bin/sh
# The page's browser test (page-test.mjs) where the web build (scripts/build-web.sh), Debian's
# Chromium and node are; puppeteer-core comes from npm into the web build's folder, never with
# a browser of its own. Exit 77 skips, saying why.
#   run.sh SOURCE_DIR CONVERT CORPUS
set -eu
source_dir=$1 convert=$2 corpus=$3
web=${MESHWRIGHT_WEB_DIR:-"$source_dir/build-web"}
[ -f "$web/site/meshwright.js" ] || { echo "SKIP: no web build in $web (scripts/build-web.sh)"; exit 77; }
[ -x /usr/bin/chromium ] || { echo "SKIP: no /usr/bin/chromium (apt-get install chromium)"; exit 77; }
command -v node >/dev/null 2>&1 || { echo "SKIP: no node"; exit 77; }
[ -n "$corpus" ] && [ -d "$corpus" ] || { echo "SKIP: no corpus (../shared/corpus)"; exit 77; }
tools="$web/web-tools"
if [ ! -d "$tools/node_modules/puppeteer-core" ]; then
    mkdir -p "$tools"
    PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix "$tools" --no-audit --no-fund --silent \
        puppeteer-core@22 || { echo "SKIP: npm could not install puppeteer-core"; exit 77; }
fi
exec node "$source_dir/tests/web/page-test.mjs" "$web/site" "$convert" "$corpus" "$web/shots" "$tools"
