#!/usr/bin/env python3
"""The chip's update chain repeats a unit only for a stall that overlaps the exchange that failed
(stall_repeat.py): the decision as a table, and the exchange as the bridge's trace shows it."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from stall_repeat import (LONGEST_ANSWER_LIMIT_MS, failed_exchange, read_trace,  # noqa: E402
                          stall_overlaps)

# The failing exchange: the chip's answer at 1000 ms, the command's last byte at 1010 ms.
EXCHANGE = (1000.0, 1010.0 + LONGEST_ANSWER_LIMIT_MS)
BEGIN, END = EXCHANGE


class Decision(unittest.TestCase):
    CASES = [
        # (what, stall (start, end) in ms, repeated)
        ("before the exchange", (900, 960), False),
        ("ending where the exchange begins", (940, BEGIN), True),
        ("straddling its start", (980, 1040), True),
        ("inside it", (1012, 1052), True),
        ("straddling its end", (END - 10, END + 60), True),
        ("covering it", (950, END + 50), True),
        ("beginning where it ends", (END, END + 70), True),
        ("after it", (END + 1, END + 71), False),
        ("inside it, but shorter than a recorded stall", (1012, 1025), False),
    ]

    def test_table(self):
        for what, stall, repeated in self.CASES:
            with self.subTest(what):
                self.assertEqual(bool(stall_overlaps([stall], EXCHANGE)), repeated)

    def test_one_overlapping_stall_among_others_is_enough(self):
        stalls = [(100, 160), (1012, 1052), (5000, 5070)]
        self.assertEqual(stall_overlaps(stalls, EXCHANGE), [(1012, 1052)])

    def test_no_stall_or_no_exchange_lets_the_failure_stand(self):
        self.assertEqual(stall_overlaps([], EXCHANGE), [])
        self.assertEqual(stall_overlaps([(1012, 1052)], None), [])


def trace(*entries):
    """Trace lines from (kind, value, wall ms); the simulated time is not looked at."""
    return [f"0 {kind} {value} {wall * 1000:.0f}" for kind, value, wall in entries]


class ExchangeFromTheTrace(unittest.TestCase):
    # The connect command and its reply, the security code's three bytes, then the chip's answer
    # late after a stall of 120 ms right after the last byte (trelvin2-chip --hold-at-byte 4:120).
    SECURITY_CODE_HELD = trace(
        ("T", "44", 1000), ("R", "4C", 1003), ("R", "44", 1004), ("R", "3D", 1004),
        ("R", "53", 1005), ("R", "42", 1005),
        ("T", "A5", 1010), ("T", "F1", 1012), ("T", "0E", 1025),
        ("S", "120000", 1145), ("R", "4C", 1147), ("R", "21", 1148))

    def test_the_last_command_runs_from_the_answer_before_it_to_the_answer_limit(self):
        stalls, wire = read_trace(self.SECURITY_CODE_HELD)
        self.assertEqual(stalls, [(1025.0, 1145.0)])
        self.assertEqual(failed_exchange(wire), (1005.0, 1025.0 + LONGEST_ANSWER_LIMIT_MS))
        self.assertEqual(stall_overlaps(stalls, failed_exchange(wire)), [(1025.0, 1145.0)])

    def test_a_stall_in_an_earlier_exchange_does_not_count(self):
        lines = trace(("T", "44", 1000), ("S", "60000", 1062), ("R", "4C", 1063),
                      ("T", "A5", 2000), ("T", "F1", 2002), ("T", "0E", 2014))
        stalls, wire = read_trace(lines)
        self.assertEqual(stall_overlaps(stalls, failed_exchange(wire)), [])

    def test_a_stall_that_held_up_the_commands_first_byte_counts(self):
        # The tool wrote the command during the stall: the bridge read it only afterwards.
        lines = trace(("T", "57", 1000), ("R", "57", 1002),
                      ("S", "70000", 1080), ("T", "41", 1081), ("T", "00", 1081))
        stalls, wire = read_trace(lines)
        self.assertEqual(stall_overlaps(stalls, failed_exchange(wire)), [(1010.0, 1080.0)])

    def test_nothing_sent_is_no_exchange(self):
        stalls, wire = read_trace(trace(("S", "60000", 500)))
        self.assertIsNone(failed_exchange(wire))
        self.assertEqual(stall_overlaps(stalls, failed_exchange(wire)), [])

    def test_lines_cut_short_are_passed_over(self):
        stalls, wire = read_trace(["0 T 44", "0 S x 12", "", "0 T 44 1000000"])
        self.assertEqual((stalls, wire), ([], [("T", 1000.0)]))


if __name__ == "__main__":
    unittest.main()
