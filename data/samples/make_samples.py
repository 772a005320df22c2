#!/usr/bin/env python3
"""Writes the sample texts of data/samples/ in each encoding.

The text is our own, written for the project. Run by hand; the output is
committed, and running it again reproduces the files byte for byte.
"""
import pathlib

TEXT = (
    "見本の文章: 日本語の文字コード変換を試します。\n"
    "春の朝、駅前の小さな喫茶店で温かいお茶を飲みました。\n"
    "窓の外では、自転車に乗った子どもたちが笑いながら通り過ぎていきます。\n"
    "価格は１２００円（税込）、営業時間は午前８時から午後６時までです。\n"
    "ABC abc 0123 「ありがとう」と言って、店を出ました。\n"
)

# File name and Python codec. "utf-16" writes a byte-order mark and
# little-endian units, as Windows programs usually do.
SAMPLES = [
    ("ja-utf-8.txt", "utf-8"),
    ("ja-shift_jis.txt", "shift_jis"),
    ("ja-euc-jp.txt", "euc_jp"),
    ("ja-iso-2022-jp.txt", "iso2022_jp"),
    ("ja-utf-16.txt", "utf-16"),
]


def main():
    here = pathlib.Path(__file__).resolve().parent
    for name, codec in SAMPLES:
        data = TEXT.encode(codec)
        if codec == "utf-16" and not data.startswith(b"\xff\xfe"):
            data = b"\xff\xfe" + TEXT.encode("utf-16-le")  # same bytes on any machine
        (here / name).write_bytes(data)


if __name__ == "__main__":
    main()
