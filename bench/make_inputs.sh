#!/usr/bin/env bash
# Writes the benchmark inputs into DIR (default build/bench-input), about MB
# megabytes each (default 8) as UTF-8: Japanese manual pages (Debian's
# manpages-ja, about 40 % non-ASCII characters) and pure kanji text, each
# also as shift_jis, windows31j, euc-jp, iso-2022-jp and utf-16le. Only
# characters that every one of these charsets holds are kept.
set -euo pipefail
dir=${1:-build/bench-input}
mb=${2:-8}
mkdir -p "$dir"
[ -d /usr/share/man/ja ] || { echo "needs the manpages-ja package" >&2; exit 1; }
bytes=$((mb * 1000000))
# iconv -c drops what the destination lacks and then exits with 1.
lossy() { iconv -c "$@" 2>/dev/null || true; }

# The pages in a fixed order, again and again until the size is reached.
: > "$dir/man.raw"
while [ "$(stat -c %s "$dir/man.raw")" -lt "$bytes" ]; do
  find /usr/share/man/ja -name '*.gz' | LC_ALL=C sort | xargs zcat >> "$dir/man.raw"
done
# ISO-2022-JP holds the fewest characters: what survives it survives all.
lossy -f UTF-8 -t ISO-2022-JP "$dir/man.raw" > "$dir/man.jis"
iconv -f ISO-2022-JP -t UTF-8 "$dir/man.jis" > "$dir/man.raw"
head -c "$bytes" "$dir/man.raw" | lossy -f UTF-8 -t UTF-8 > "$dir/man.utf-8"  # the cut may split a character
rm "$dir/man.jis"
rm "$dir/man.raw"

# JIS X 0208 level-1 kanji (rows 16-47), in a scrambled but fixed order.
python3 - "$dir/kanji.utf-8" "$bytes" <<'PY'
import sys
chars = [bytes([r, c]).decode('euc_jp', 'replace') for r in range(0xB0, 0xD0) for c in range(0xA1, 0xFF)]
chars = [ch for ch in chars if len(ch) == 1 and ch != '\ufffd']
out, i, size = [], 0, 0
while size < int(sys.argv[2]):
    line = ''.join(chars[(i * 7919 + k * 31) % len(chars)] for k in range(40)) + '\n'
    out.append(line); size += len(line.encode()); i += 1
open(sys.argv[1], 'w', encoding='utf-8').write(''.join(out))
PY

for text in man kanji; do
  # glibc's SHIFT_JIS turns the backslash into a yen sign; CP932 keeps it.
  lossy -f UTF-8 -t CP932 "$dir/$text.utf-8" > "$dir/$text.shift_jis"
  cp "$dir/$text.shift_jis" "$dir/$text.windows31j"
  lossy -f UTF-8 -t EUC-JP "$dir/$text.utf-8" > "$dir/$text.euc-jp"
  lossy -f UTF-8 -t ISO-2022-JP "$dir/$text.utf-8" > "$dir/$text.iso-2022-jp"
  iconv -f UTF-8 -t UTF-16LE "$dir/$text.utf-8" > "$dir/$text.utf-16le"
done
ls -l "$dir"
