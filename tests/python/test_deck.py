"""Deck files that are not decks: refused with one message naming the file, at once and with flat
memory, however large or endless the file."""

import re

import pytest

from twolayer import Deck


@pytest.mark.parametrize("content, words", [
    (None, "line 1 is longer than 65536 characters"),                        # /dev/zero, endless
    ("0 4\n25 3\n0 1.0\n1 2 0.9\n", "ends before record 5 (grid point 1)"),
    ("0 40\n", "m = 40 is not a whole number from 3 to 19"),                # 2^41 points
    ("0 4\n25 3\n0 x1.0\n", "record 3 (v, TREF): could not convert"),
    (b"0 4\n\xff\xfe\n", "not a text file"),
    ("0 4\n25 3\n0 1.0\n1 2 0.9\n" + "1000000000000*0.0\n" * 32, None),        # a repeat count bounded
], ids=["endless", "short", "huge-grid", "not-a-number", "binary", "repeat"])
def test_a_deck_file_is_read_as_a_bounded_stream(tmp_path, content, words):
    path = tmp_path / "fort.10"
    if content is None:
        path = "/dev/zero"
    elif isinstance(content, bytes):
        path.write_bytes(content)
    else:
        path.write_text(content)
    if words is None:
        deck = Deck.read(path)
        assert deck.points == 32 and not deck.eta.any()
        return
    with pytest.raises(ValueError, match=f"deck {re.escape(str(path))}.*{re.escape(words)}"):
        Deck.read(path)
