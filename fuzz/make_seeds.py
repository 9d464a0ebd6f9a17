#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small, meaningful input: a healthy stimulator, one with old
firmware, a locked one, a device that misbehaves on the wire, good and bad
electrode maps and groups. The formats are described at the top of each
target's source file.
"""

import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(bytes(data))


# --- fuzz_device_answers -------------------------------------------------------

KIND_FULL, KIND_SIZED, KIND_NONE, KIND_FAIL = 0, 1, 2, 3
ECHO, STATUS_OK = 0x04, 0x08


def answer(body=b"", echo=True, ok=True, kind=KIND_FULL, size=None):
    """One answer: control byte, size byte for sized answers, then the body."""
    n = (len(body) + 3) // 4
    if n >= 15:
        n, length = 15, 64
    else:
        length = 4 * n
    control = kind | (ECHO if echo else 0) | (STATUS_OK if ok else 0) | (n << 4)
    out = bytes([control])
    if kind == KIND_SIZED:
        out += bytes([size])
    return out + body.ljust(length, b"\0")


def refused(status):
    """An echoed answer whose status byte is `status`."""
    return answer(bytes([status]), ok=False)


def device_info(serial=1, firmware=0x0502, modules=16, status=1):
    body = struct.pack(">IHH", serial, firmware, 0x0100)
    for module in range(16):
        body += struct.pack(">BH", status if module < modules else 0, 0x0103)
    return answer(body)


def soft_limits(level=15, amplitude=215, charge=950000, period=200):
    return answer(struct.pack(">BBII", level, amplitude, charge, period))


def hardware(modules=16, amplitude=215, shortest=200, longest=250000):
    return answer(struct.pack(">BBBBIIIHH", modules, 15, 7, amplitude, 950000, shortest,
                              longest, 65535, 65535))


def eeprom(lock=0, safety_off=0):
    blocks = [answer() for _ in range(4)]
    last = bytearray(56)
    last[243 - 200] = safety_off
    last[244 - 200] = lock
    return b"".join(blocks) + answer(bytes(last))


def handshake(**device):
    return (device_info(**device.get("info", {})) + soft_limits() +
            hardware(**device.get("hardware", {})) + eeprom(**device.get("eeprom", {})))


def pattern(pulses=1, waveform=0, amplitude1=100, amplitude2=100, width1=100, width2=100,
            gap=9740, interphase=60):
    return answer(struct.pack(">BBBBHHHH", pulses, waveform, amplitude1, amplitude2, width1,
                              width2, gap, interphase))


def measurement(values=(0, 1000, 0, -1000, 0)):
    return answer(struct.pack(">5h", *values))


# Call selectors, in the order of the target's Call enumeration.
GETTERS, DEVICE_INFO, SOFT, HARDWARE, EEPROM, READ_PATTERN, TEST_MODULES, SEQUENCE_STATUS, \
    OUTPUT_VOLTAGE, MEASURE, CONFIGURE, DISCONNECT, CONNECT = range(13)


def configure_args(config=1, waveform=0, pulses=1, amplitude1=100, amplitude2=100, width1=100,
                   width2=100, frequency=100, interphase=60):
    return struct.pack(">bbBHHHHIH", config, waveform, pulses, amplitude1, amplitude2, width1,
                       width2, frequency, interphase)


def calls_and_answers(calls, answers):
    assert len(calls) < 256
    return bytes([len(calls)]) + bytes(calls) + answers


def device_answers_seeds():
    target = "fuzz_device_answers"
    write(target, "handshake_only", calls_and_answers(b"", handshake()))

    calls = bytes([GETTERS, DEVICE_INFO, SOFT, HARDWARE, EEPROM, READ_PATTERN, 1 + 1,
                   TEST_MODULES, SEQUENCE_STATUS, OUTPUT_VOLTAGE, 10, MEASURE, 0, 5, CONFIGURE])
    calls += configure_args() + bytes([DISCONNECT, GETTERS, CONNECT, 1, GETTERS])
    answers = (handshake() + device_info() + soft_limits() + hardware() + eeprom() + pattern() +
               pattern(amplitude1=10, amplitude2=10) + measurement() * 16 +
               answer(bytes([2])) + answer(struct.pack(">H", 1200)) +
               measurement((5, 900, 3, -880, 0)) + answer() + handshake())
    write(target, "every_call_on_a_healthy_device", calls_and_answers(calls, answers))

    write(target, "old_firmware_refused",
          calls_and_answers(bytes([GETTERS]), handshake(info={"firmware": 0x0500})))

    # Device type 1 counts amplitude in steps of 100.
    write(target, "amplitude_steps_of_100",
          calls_and_answers(bytes([GETTERS, READ_PATTERN, 3, HARDWARE]),
                  handshake(info={"serial": 0x00010007}, hardware={"amplitude": 2}) +
                  pattern(amplitude1=2, amplitude2=1, width1=100, width2=200) +
                  hardware(amplitude=2)))

    write(target, "locked_by_eeprom",
          calls_and_answers(bytes([TEST_MODULES, MEASURE, 1, 1, GETTERS]), handshake(eeprom={"lock": 1})))

    # A device declaring more modules than the 16 positions: connected but locked.
    write(target, "forty_modules_declared",
          calls_and_answers(bytes([GETTERS, TEST_MODULES]), handshake(hardware={"modules": 40})))

    # Every way an exchange can go wrong, one after the other. After each failure
    # the next exchange first reads whatever answer may still be on its way:
    # none comes.
    stray = answer(kind=KIND_NONE, echo=False, ok=False)
    wire = (answer(kind=KIND_FAIL, echo=True, ok=False) +               # the write fails
            stray + answer(kind=KIND_FAIL, echo=False, ok=False) +      # the read fails
            stray + answer(kind=KIND_NONE, echo=False, ok=False) +      # no answer
            stray + answer(b"\x02", kind=KIND_SIZED, size=3) +          # three bytes only
            answer(kind=KIND_SIZED, size=65) +                          # one byte too many
            stray + answer(b"\x7f\x01", echo=False, ok=False) +          # a wrong echo
            stray + refused(21) + refused(40))                          # a refusal, a strange status
    calls = bytes([SEQUENCE_STATUS] * 3 + [READ_PATTERN, 5, OUTPUT_VOLTAGE, 0, DEVICE_INFO,
                                          SEQUENCE_STATUS, SOFT])
    write(target, "broken_exchanges", calls_and_answers(calls, handshake() + wire))

    # The EEPROM read stops at a wrong echo in its third block; the next exchange
    # throws a late answer away before it reads its own.
    write(target, "eeprom_wrong_echo_midway",
          calls_and_answers(bytes([EEPROM, SEQUENCE_STATUS]), handshake() + answer() + answer() +
                  answer(b"\x55\x01", echo=False, ok=False) + answer() +
                  answer(kind=KIND_NONE, echo=False, ok=False) + answer(bytes([3]))))

    # No answers at all: the handshake fails at its first exchange.
    write(target, "silent_device", calls_and_answers(bytes([GETTERS, CONNECT, 0, DEVICE_INFO]), b""))


# --- fuzz_hotplug_parsing ------------------------------------------------------

def hotplug_seeds():
    target = "fuzz_hotplug_parsing"
    windows = b"\\\\?\\USB#VID_04D8&PID_003F#00123#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"
    write(target, "windows_device_path", bytes([0]) + windows)
    write(target, "lower_case_path_with_huge_serial",
          bytes([0]) + b"\\\\?\\hid#vid_04d8&pid_003f#99999999999999#{4d1e55b2}")
    write(target, "path_without_serial", bytes([0]) + b"\\\\?\\USB#VID_04D8&PID_003F#{x}")
    hid_id = b"0003:000004D8:0000003F"
    write(target, "udev_properties", bytes([len(hid_id)]) + hid_id + b"00123")
    write(target, "udev_vendor_too_large",
          bytes([len(b"0003:000104D8:3F")]) + b"0003:000104D8:3F" + b"7")
    write(target, "udev_empty_serial", bytes([len(hid_id)]) + hid_id)
    write(target, "serial_with_space_and_sign", bytes([255]) + b" \t-2147483649xyz")
    # Wide characters, four bytes each: a space, a plus sign and digits.
    wide = b"".join(struct.pack(">I", ord(c)) for c in " +4096")
    write(target, "wide_serial_string", bytes([255]) + wide)


# --- fuzz_map_and_group --------------------------------------------------------

MAP, MANUAL, AUTO, GROUP, STEP = range(5)
BEGIN_SEQUENCE, BEGIN_GROUP, END_GROUP, END_SEQUENCE = range(4)


def group(pairs, begin=1, play=1, times=1, count=None):
    count = len(pairs) if count is None else count
    out = bytes([GROUP, begin, play]) + struct.pack(">H", times) + bytes([count])
    for electrode, pattern_id in pairs[:16]:  # the target reads 16 pairs at most
        out += bytes([electrode, pattern_id])
    return out


def map_edits(edits):
    out = bytes([MAP, 1, len(edits)])
    for position, channel in edits:
        out += bytes([position, channel])
    return out


def map_raw(channels):
    assert len(channels) == 96
    return bytes([MAP, 0]) + bytes(channels)


def map_and_group_seeds():
    target = "fuzz_map_and_group"
    write(target, "manual_and_group_on_identity_map",
          bytes([MANUAL, 5, 1]) + group([(5, 1), (7, 2)]))
    # Electrode 1 to channel 40 and electrode 40 to channel 1, then use both.
    write(target, "swapped_electrodes",
          map_edits([(0, 40), (39, 1)]) + bytes([MANUAL, 1, 2]) + group([(1, 1), (40, 2)]))
    write(target, "sequence_with_a_group",
          bytes([STEP, BEGIN_SEQUENCE, STEP, BEGIN_GROUP, AUTO, 3, 1, AUTO, 4, 2, STEP, END_GROUP,
                 STEP, END_SEQUENCE]))
    write(target, "refusals",
          bytes([MANUAL, 97, 1, MANUAL, 0, 1, MANUAL, 5, 16, AUTO, 101, 1]) +
          group([(5, 1)] * 17) + group([(5, 1), (6, 1), (5, 2)]) + group([(5, 3)]) +
          map_edits([(0, 97)]) + map_edits([(0, 5), (1, 5)]))
    reversed_map = list(range(96, 0, -1))
    write(target, "reversed_map_and_full_group",
          map_raw(reversed_map) + group([(e, 1 + e % 2) for e in range(1, 17)], times=3))
    write(target, "all_electrodes_to_channel_0",
          map_raw([0] * 96) + bytes([MANUAL, 9, 1]) + group([(1, 1), (2, 1)]))
    write(target, "group_staged_in_two_parts",
          group([(10, 1), (11, 2)], play=0) + group([(12, 1)], begin=0, play=1, times=258))


if __name__ == "__main__":
    device_answers_seeds()
    hotplug_seeds()
    map_and_group_seeds()
