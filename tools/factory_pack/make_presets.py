#!/usr/bin/env python3
"""Writes the factory pack's content: the pack's text entries and its mix presets as
preset documents of format 6, under content/factory/. Run it after changing a preset
here; --check only compares the committed files with what it would write."""

import argparse
import pathlib
import sys
from xml.sax.saxutils import quoteattr

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "content" / "factory"

PACK_ENTRIES = {
    "name": "Core Mixes",
    "v": "2.1.4",
    "req": "2.1.4",
    "i": "Core",
    # Marks the factory content that comes with the plug-in.
    "factory": "1",
}

PRODUCER = "Velmor"


class Synced:
    """A time that can follow the tempo: free seconds, the note position and the switch."""

    def __init__(self, seconds, note=0, sync=False):
        self.seconds, self.note, self.sync = seconds, note, sync


def fx(effect_id, **params):
    return (effect_id, params)


def preset(path, instrument, kind, genre, channels, sends=None, xfaders=(), out_volume=None):
    return dict(path=path, instrument=instrument, kind=kind, genre=genre, channels=channels,
                sends=sends or {}, xfaders=xfaders, out_volume=out_volume)


def shape(label, *targets):
    return (label, targets)


# Each target: (address "channel;slot;name", min, max) in normal values 0..1.
PRESETS = [
    preset("-None", "Any", "Insert", "Any", [[], [], [], []]),
    preset("Drums/Kick Punch", "Kick", "Insert", "Rock",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=28, lpf_freq=20000),
             fx("TA_HARBECK_EQ2", low_gain=4, low_freq=62, mid1_gain=-3, mid1_freq=380, high_gain=2.5, high_freq=4200),
             fx("TA_HARBECK_COMPR", threshold=-18, attack=0.03, release=0.12, ratio=3, makeup=3),
             fx("TA_TRANSIENT_DESIGNER", attack=9, sustain=-2)], [], [], []],
           xfaders=[shape("Thump", ("0;1;low_gain", 0.45, 0.8), ("0;1;low_freq", 0.3, 0.2)),
                    shape("Click", ("0;3;attack", 0.65, 0.95))],
           out_volume=-6.2),
    preset("Drums/Snare Crack", "Snare", "Insert", "Pop",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=110, lpf_freq=16000),
             fx("TA_HARBECK_EQ2", low_gain=2, low_freq=190, mid1_gain=-2.5, mid1_freq=700, high_gain=2.5, high_freq=6000),
             fx("TA_HARBECK_COMPR", threshold=-17, attack=0.004, release=0.09, ratio=3.5, makeup=2)],
            [fx("TA_REVPLATE", time=1.4, size=40, predelay=0.015, wet=100)], [], []],
           sends={"in_aux1,level": -14},
           xfaders=[shape("Body", ("0;1;low_gain", 0.4, 0.75)), shape("Plate", ("-200;0;level", 0.3, 0.8))],
           out_volume=-2.6),
    preset("Drums/Drum Bus Glue", "Drums", "Group Bus", "Rock",
           [[fx("TA_HARBECK_COMPR", threshold=-14, attack=0.03, release=0.3, ratio=2, makeup=2, parallel=70),
             fx("TA_HARBECK_TAPESIM", drive=6, bias=50, speed=15),
             fx("TA_HARBECK_EQ2", low_gain=1.5, low_freq=80, high_gain=2, high_freq=9000, high_mode=1)], [], [], []],
           xfaders=[shape("Glue", ("0;0;threshold", 0.6, 0.35), ("0;0;ratio", 0.2, 0.4)),
                    shape("Tape", ("0;1;drive", 0.1, 0.5))],
           out_volume=-8.3),
    preset("Drums/Drum Room", "Drums", "Group Bus", "Rock",
           [[fx("TA_HARBECK_COMPR", threshold=-16, attack=0.02, release=0.2, ratio=2.5, makeup=1.5)],
            [fx("TA_REVROOM", time=0.6, diffusion=70, decay=30, damping=6000, predelay=0.004, wet=100)], [], []],
           sends={"in_aux1,level": -12},
           xfaders=[shape("Room", ("-200;0;level", 0.3, 0.8)), shape("Squeeze", ("0;0;threshold", 0.6, 0.35))],
           out_volume=-4.1),
    preset("Vocals/Vocal Clarity", "Vocals", "Insert", "Pop",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=90, lpf_freq=20000),
             fx("TA_DEESSER", mode=0, threshold=-32, freq=7000),
             fx("TA_HARBECK_COMPR", threshold=-22, attack=0.008, release=0.2, ratio=3, makeup=4),
             fx("TA_HARBECK_EQ2", mid1_gain=-2, mid1_freq=320, mid3_gain=2, mid3_freq=3200, high_gain=3, high_freq=11000,
                high_mode=1)],
            [fx("TA_REVPLATE", time=1.8, size=55, predelay=0.03, wet=100)], [], []],
           sends={"in_aux1,level": -18},
           xfaders=[shape("Air", ("0;3;high_gain", 0.5, 0.8), ("0;3;high_freq", 0.6, 0.6)),
                    shape("Plate", ("-200;0;level", 0.2, 0.7))],
           out_volume=0.3),
    # Warm: the tape driven gently and without its treble pre-emphasis, so it rounds the
    # vowels rather than the highs; a de-esser holds the "s" down, the EQ lifts the low mids
    # and softens the top.
    preset("Vocals/Warm Vocal Room", "Vocals", "Insert", "Soul",
           [[fx("TA_HARBECK_TAPESIM", drive=5, bias=0, speed=15),
             fx("TA_HARBECK_COMPR", threshold=-18, attack=0.015, release=0.25, ratio=2.5, makeup=3),
             fx("TA_DEESSER", mode=1, threshold=-30, freq=7000),
             fx("TA_HARBECK_EQ2", low_mode=1, low_gain=3, low_freq=250, mid1_gain=1, mid1_freq=300, high_gain=-3,
                high_freq=6000, high_mode=1)],
            [fx("TA_REVROOM", time=0.9, predelay=0.01, wet=100)], [], []],
           sends={"in_aux1,level": -16},
           xfaders=[shape("Warmth", ("0;0;drive", 0.1, 0.45), ("0;3;low_gain", 0.55, 0.65)),
                    shape("Room", ("-200;0;level", 0.2, 0.75))],
           out_volume=-3.9),
    preset("Guitars/Crunch Rhythm", "Guitar Electric", "Insert", "Rock",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=80, lpf_freq=12000),
             fx("TA_GUITAR_AMP", model=1, drive=6, bass=5, mid=6, treble=6, presence=3, volume=7),
             fx("TA_HARBECK_EQ2", mid1_gain=-2, mid1_freq=500, mid2_gain=2, mid2_freq=1800)], [], [], []],
           xfaders=[shape("Crunch", ("0;1;drive", 0.4, 0.8)), shape("Bite", ("0;2;mid2_gain", 0.5, 0.75))],
           out_volume=-8.3),
    preset("Guitars/Surf Spring", "Guitar Electric", "Insert", "Surf",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=90, lpf_freq=11000),
             fx("TA_GUITAR_AMP", model=0, drive=3, bass=5, mid=5, treble=7, presence=4, volume=6),
             fx("TA_REVSPRING", time=3.2, bright=60, tension=1, wet=35, dry=100, predelay=0, level=0)], [], [], []],
           xfaders=[shape("Drip", ("0;2;wet", 0.2, 0.6)), shape("Bright", ("0;2;bright", 0.4, 0.75))],
           out_volume=-7.3),
    preset("Guitars/Acoustic Sparkle", "Guitar Acoustic", "Insert", "Folk",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=70, lpf_freq=20000),
             fx("TA_HARBECK_EQ2", low_gain=-2, low_freq=180, high_gain=3, high_freq=10000, high_mode=1),
             fx("TA_HREXCITER", tune=4500, harmonics=1, mix=-14),
             fx("TA_HARBECK_CHORUS", speed=0.4, depth=20, level=30, stereo=70)], [], [], []],
           xfaders=[shape("Sparkle", ("0;2;mix", 0.3, 0.7)), shape("Chorus", ("0;3;level", 0.1, 0.5))],
           out_volume=0.3),
    preset("Guitars/Clean Chorus", "Guitar Electric", "Insert", "Pop",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=90, lpf_freq=14000),
             fx("TA_HARBECK_COMPR", threshold=-16, attack=0.01, release=0.2, ratio=2.5, makeup=3),
             fx("TA_HARBECK_CHORUS", speed=0.8, depth=45, level=35, stereo=90)],
            [fx("TA_REVPLATE", time=1.6, size=50, predelay=0.02, wet=100)], [], []],
           sends={"in_aux1,level": -18},
           xfaders=[shape("Chorus", ("0;2;level", 0.2, 0.5), ("0;2;depth", 0.35, 0.6)),
                    shape("Plate", ("-200;0;level", 0.2, 0.7))],
           out_volume=-4.0),
    preset("Guitars/Jet Flanger", "Guitar Electric", "Insert", "Rock",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=80, lpf_freq=12000),
             fx("TA_FLANGER", range=70, color=60, intensity=40)], [], [], []],
           xfaders=[shape("Jet", ("0;1;color", 0.4, 0.8)), shape("Sweep", ("0;1;range", 0.4, 0.9))],
           out_volume=0.7),
    preset("Guitars/Phased Lead", "Guitar Electric", "Insert", "Rock",
           [[fx("TA_PHASE90", speed=0.6, resonance=40, level=40),
             fx("TA_HARBECK_EQ2", mid1_gain=-1.5, mid1_freq=400, mid2_gain=1.5, mid2_freq=2200)], [], [], []],
           xfaders=[shape("Swirl", ("0;0;level", 0.35, 0.7)), shape("Resonance", ("0;0;resonance", 0.25, 0.7))],
           out_volume=-1.1),
    preset("Bass/Chorus Bass", "Bass", "Insert", "Funk",
           [[fx("TA_HARBECK_COMPR", threshold=-18, attack=0.02, release=0.15, ratio=3, makeup=2),
             fx("TA_CEB3", effect=100, filter=90, depth=90)], [], [], []],
           xfaders=[shape("Chorus", ("0;1;effect", 0.7, 1.0)), shape("Depth", ("0;1;depth", 0.8, 1.0))],
           out_volume=-14.0),
    preset("Guitars/Fuzz Lead", "Guitar Electric", "Insert", "Rock",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=90, lpf_freq=11000),
             fx("TA_FUZZRACE", drive=7, tone=6, level=7),
             fx("TA_HARBECK_EQ2", mid1_gain=-2, mid1_freq=450, mid2_gain=2, mid2_freq=1600)], [], [], []],
           xfaders=[shape("Fuzz", ("0;1;drive", 0.45, 0.9)), shape("Tone", ("0;1;tone", 0.4, 0.75))],
           out_volume=-3.6),
    preset("Guitars/Muff Wall", "Guitar Electric", "Insert", "Rock",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=80, lpf_freq=10000),
             fx("TA_BIGM", drive=6, tone=4, level=7)],
            [fx("TA_REVROOM", time=1.1, predelay=0.01, wet=100)], [], []],
           sends={"in_aux1,level": -20},
           xfaders=[shape("Sustain", ("0;1;drive", 0.4, 0.85)), shape("Room", ("-200;0;level", 0.2, 0.6))],
           out_volume=5.5),
    preset("Guitars/Metal Chug", "Guitar Electric", "Insert", "Metal",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=100, lpf_freq=9500),
             fx("TA_METALPLANET", drive=7, low=6, mid=3, high=6, level=6)], [], [], []],
           xfaders=[shape("Gain", ("0;1;drive", 0.5, 0.9)), shape("Scoop", ("0;1;mid", 0.5, 0.15))],
           out_volume=4.0),
    preset("Guitars/Tube Grit", "Guitar Electric", "Insert", "Blues",
           [[fx("TA_CULTURE_VULTURE", drive=2, dist_type=3, bias=4, filter=1, level=0),
             fx("TA_HARBECK_EQ2", low_gain=-1.5, low_freq=120, high_gain=-1, high_freq=7000, high_mode=1)], [], [], []],
           xfaders=[shape("Grit", ("0;0;drive", 0.5, 0.8)), shape("Bias", ("0;0;bias", 0.2, 0.6))],
           out_volume=6.5),
    preset("Bass/Overdriven Bass", "Bass", "Insert", "Rock",
           [[fx("TA_HARBECK_COMPR", threshold=-18, attack=0.02, release=0.15, ratio=3, makeup=2),
             fx("TA_CENTAUR", drive=5, tone=5, level=6)], [], [], []],
           xfaders=[shape("Drive", ("0;1;drive", 0.3, 0.75)), shape("Tone", ("0;1;tone", 0.35, 0.65))],
           out_volume=-6.1),
    preset("Bass/Growl Bass", "Bass", "Insert", "Metal",
           [[fx("TA_ALPHAOMEGA", drive=6, blend=6, growl=1, mod=4, bass=6, mid=5, treble=5, level=5)], [], [], []],
           xfaders=[shape("Grind", ("0;0;drive", 0.4, 0.8), ("0;0;blend", 0.45, 0.75)),
                    shape("Voice", ("0;0;mod", 0.2, 0.8))],
           out_volume=1.6),
    preset("Bass/Warm Preamp", "Bass", "Insert", "Soul",
           [[fx("TA_TCPRE", model=0, pre_gain=-12, bass=7, treble=2, level=10),
             fx("TA_HARBECK_COMPR", threshold=-20, attack=0.02, release=0.2, ratio=2.5, makeup=2),
             fx("TA_HARBECK_EQ2", low_gain=3, low_freq=180, mid2_gain=-2, mid2_freq=1800),
             fx("TA_HARBECK_LPFHPF", hpf_freq=30, lpf_freq=1400, lpf_order=2)], [], [], []],
           xfaders=[shape("Warmth", ("0;0;bass", 0.7, 0.9)), shape("Drive", ("0;0;pre_gain", 0.1, 0.3))],
           out_volume=-2.3),
    preset("Bass/Octave Bass", "Bass", "Insert", "Funk",
           [[fx("TA_HARBECK_COMPR", threshold=-18, attack=0.015, release=0.15, ratio=3, makeup=2),
             fx("TA_OCTAVER2", tone=-40, oct1=-4, oct2=-36, dry=-2),
             fx("TA_HARBECK_EQ2", low_gain=1.5, low_freq=60, mid1_gain=-2, mid1_freq=300)], [], [], []],
           xfaders=[shape("Sub", ("0;1;oct1", 0.5, 0.85)), shape("Growl", ("0;1;tone", 0.3, 0.7))],
           out_volume=-3.3),
    preset("Guitars/Funk Wah", "Guitar Electric", "Insert", "Funk",
           [[fx("TA_AUTOWAH", filter=0, depth=0, sensitivity=35, release=0.15, mode=1, level=0),
             fx("TA_HARBECK_COMPR", threshold=-20, attack=0.005, release=0.12, ratio=4, makeup=4),
             fx("TA_HARBECK_EQ2", low_gain=-2, low_freq=150, mid2_gain=1.5, mid2_freq=1500)], [], [], []],
           xfaders=[shape("Quack", ("0;0;sensitivity", 0.25, 0.45)), shape("Sweep", ("0;0;filter", 0.0, 0.3))],
           out_volume=-5.1),
    preset("Bass/Solid Bass", "Bass", "Insert", "Funk",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=32, lpf_freq=9000),
             fx("TA_HARBECK_COMPR", threshold=-20, attack=0.02, release=0.15, ratio=4, makeup=4),
             fx("TA_HARBECK_EQ2", low_gain=3, low_freq=70, mid1_gain=-2.5, mid1_freq=250, mid3_gain=2, mid3_freq=900)],
            [], [], []],
           xfaders=[shape("Weight", ("0;2;low_gain", 0.5, 0.8), ("0;2;low_freq", 0.3, 0.25)),
                    shape("Squeeze", ("0;1;threshold", 0.6, 0.3))],
           out_volume=-4.1),
    preset("Keyboards/Piano Hall", "Piano", "Insert", "Jazz",
           [[fx("TA_HARBECK_EQ2", low_gain=-1.5, low_freq=200, high_gain=1.5, high_freq=8000, high_mode=1),
             fx("TA_HARBECK_COMPR", threshold=-16, attack=0.02, release=0.4, ratio=1.8, makeup=1.5)],
            [fx("TA_REVHALL", time=0.9, size=55, predelay=0.02, wet=100)], [], []],
           sends={"in_aux1,level": -15},
           xfaders=[shape("Tone", ("0;0;high_gain", 0.4, 0.7)), shape("Hall", ("-200;0;level", 0.2, 0.8))],
           out_volume=-1.7),
    preset("Keyboards/String Ensemble", "Synth", "Insert", "Pop",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=120, lpf_freq=16000),
             fx("TA_SOLINA_MOD", depth=75, mix=100, level=0),
             fx("TA_DIMENSIOND", p2=1)], [], [], []],
           xfaders=[shape("Ensemble", ("0;1;depth", 0.4, 0.9)), shape("Blend", ("0;1;mix", 0.5, 1.0))],
           out_volume=0.0),
    preset("Keyboards/Electric Piano Wobble", "Piano Electric", "Insert", "Soul",
           [[fx("TA_TREMOLO", mode=0, intensity=5, panning=1),
             fx("TA_HARBECK_CHORUS", speed=0.6, depth=35, level=45, stereo=80)],
            [fx("TA_ECHOTAPE", regen=30, mix=100, dry=0)], [], []],
           sends={"in_aux1,level": -20},
           xfaders=[shape("Wobble", ("0;0;intensity", 0.3, 0.8)), shape("Echo", ("-200;0;level", 0.2, 0.7))],
           out_volume=4.3),
    preset("Keyboards/Organ Vibrato", "Organ", "Insert", "Soul",
           [[fx("TA_VB2", depth=40, level=100),
             fx("TA_HARBECK_EQ2", low_gain=1, low_freq=120, high_gain=-1.5, high_freq=7000, high_mode=1)], [], [], []],
           xfaders=[shape("Vibrato", ("0;0;depth", 0.2, 0.6)), shape("Tone", ("0;1;high_gain", 0.45, 0.7))],
           out_volume=-0.6),
    preset("Keyboards/Pad Auto-Pan", "Synth", "Insert", "Ambient",
           [[fx("TA_TREMOLO", mode=0, intensity=5, panning=1),
             fx("TA_HARBECK_CHORUS", speed=0.4, depth=30, level=30, stereo=100),
             fx("TA_HARBECK_EQ2", low_gain=-1, low_freq=150, level=2)], [], [], []],
           xfaders=[shape("Motion", ("0;0;intensity", 0.3, 0.8)), shape("Chorus", ("0;1;level", 0.15, 0.45))],
           out_volume=4.1),
    preset("Percussion/Shaker Space", "Shaker", "Insert", "Latin",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=250, lpf_freq=15000),
             fx("TA_HARBECK_EQ2", mid2_gain=-2, mid2_freq=2500, high_gain=1.5, high_freq=9000, high_mode=1),
             fx("TA_HRSPACER", width=40)],
            [fx("TA_REVROOM", time=0.9, predelay=0.012, wet=100), fx("TA_HRSPACER", width=180)], [], []],
           sends={"in_aux1,level": -6},
           xfaders=[shape("Width", ("0;2;width", 0.4, 0.8)), shape("Room", ("-200;0;level", 0.3, 0.8))],
           out_volume=0.8),
    # Widened, with the side under 200 Hz filtered out of the strings and of their hall, so
    # the low end stays in the middle.
    preset("Strings/Wide Strings", "Strings", "Insert", "Cinematic",
           [[fx("TA_HARBECK_EQ2", low_gain=-2, low_freq=120, mid2_gain=-1.5, mid2_freq=1200, high_gain=2, high_freq=12000,
                high_mode=1),
             fx("TA_HRSPACER", width=160),
             fx("TA_HARBECK_LPFHPF_MS", hpf_freq_mid=20, hpf_freq_side=200, hpf_order_side=2)],
            [fx("TA_REVHALL", time=0.85, size=60, predelay=0.03, wet=100),
             fx("TA_HARBECK_LPFHPF_MS", hpf_freq_mid=20, hpf_freq_side=200, hpf_order_side=2)], [], []],
           sends={"in_aux1,level": -10},
           xfaders=[shape("Width", ("0;1;width", 0.8, 1.0)), shape("Hall", ("-200;0;level", 0.3, 0.85))],
           out_volume=1.1),
    preset("Vocals/Vocal Slap", "Vocals", "Insert", "Rock",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=100, lpf_freq=18000),
             fx("TA_HARBECK_COMPR", threshold=-20, attack=0.006, release=0.15, ratio=3, makeup=3),
             fx("TA_AMSRMX16ECHO", dry=0, wet=-7, delay_l=0.105, delay_r=0.118, regen_l=1, regen_r=1, high=-3)],
            [], [], []],
           xfaders=[shape("Slap", ("0;2;wet", 0.7, 0.9)), shape("Dark", ("0;2;high", 0.8, 0.4))],
           out_volume=-1.3),
    preset("Guitars/Tape Echo Guitar", "Guitar Electric", "Insert", "Blues",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=80, lpf_freq=14000),
             fx("TA_ECHOTAPE", time=Synced(0.36, note=11), regen=45, spread=Synced(0.02), dist=35, mix=55, dry=100, **{"wow-flut": 30})],
            [], [], []],
           xfaders=[shape("Repeats", ("0;1;regen", 0.35, 0.55)), shape("Echo", ("0;1;mix", 0.4, 0.7))],
           out_volume=0.3),
    preset("Guitars/Clean Solid State", "Guitar Electric", "Insert", "Jazz",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=80, lpf_freq=14000),
             fx("TA_LABSERIES5CLEAN", volume=6, bass=5, mid=5, treble=6, master=8)], [], [], []],
           xfaders=[shape("Volume", ("0;1;volume", 0.5, 0.75)), shape("Treble", ("0;1;treble", 0.5, 0.8))],
           out_volume=6.9),
    preset("Guitars/Tweed Crunch", "Guitar Electric", "Insert", "Blues",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=80, lpf_freq=12000),
             fx("TA_TWEED_DELUXE", tone=6, volume=8, inp=1, level=0)], [], [], []],
           xfaders=[shape("Crunch", ("0;1;volume", 0.6, 0.95)), shape("Tone", ("0;1;tone", 0.4, 0.8))],
           out_volume=-7.8),
    # The mid keeps its low end (the filter's mid high-pass at 20 Hz), so the output level
    # needs no more than the delay's mix takes away.
    preset("Synths/Wide Synth", "Synth", "Insert", "Electronic",
           [[fx("TA_ADASTD1", mixa=35, mixb=35, del_fix=2, del_mix=25, del_sweep=0.3, del_mod=10),
             fx("TA_HRSPACER", width=120),
             fx("TA_HARBECK_LPFHPF_MS", hpf_freq_mid=20, hpf_freq_side=250, hpf_order_side=2)],
            [], [], []],
           xfaders=[shape("Width", ("0;1;width", 0.65, 0.95)), shape("Motion", ("0;0;del_mix", 0.05, 0.45))],
           out_volume=2.6),
    # The mastering limiter holds sample peaks and its gain follows fast peaks late: its
    # output 4 dB under full scale keeps true peaks under -1 dBTP up to full Shape. The
    # enhancer just under 100 % keeps the mix's width (the compression widens it a little).
    preset("Master/Master Polish", "Any", "Master", "Pop",
           [[fx("TA_HARBECK_EQ2", low_gain=1, low_freq=55, low_mode=1, mid1_gain=-1, mid1_freq=300, high_gain=1.5,
                high_freq=12000, high_mode=1),
             fx("TA_MULTIBANDCOMPR", freq0=120, freq1=1000, freq2=6000, **{"0drive": 4, "1drive": 4, "2drive": 4, "3drive": 4, "0ratio": 2.5, "1ratio": 2.5, "2ratio": 2.5, "3ratio": 2.5}),
             fx("TA_HRSPACER", width=95),
             fx("TA_MASTERLIMITER", gain=6, attack=0.05, release=0.15, knee=-6, Level=-4)],
            [], [], []],
           xfaders=[shape("Loudness", ("0;3;gain", 0.583, 0.75)), shape("Width", ("0;2;width", 0.69, 0.79))]),
    # The rest of the catalog, each effect on material it suits.
    preset("Drums/Kick Gate", "Kick", "Insert", "Rock",
           [[fx("TA_FREQ_GATE", gate_thresh=-40, exp_thresh=-30, attack=0.002, hold=0.05, release=0.12, low_cut=30, high_cut=12000),
             fx("TA_EQ84"),
             fx("TA_1176", input=-18, output=0, attack=4, release=4)], [], [], []],
           xfaders=[shape("Gate", ("0;0;gate_thresh", 0.4, 0.6)), shape("Smash", ("0;2;input", 0.4, 0.6))],
           out_volume=-1.9),
    preset("Drums/Kick Sub Layer", "Kick", "Insert", "Electronic",
           [[fx("TA_SAMPLE_PLAYER", waveform=0, midinote=12, on_thresh=-20, off_thresh=-40, attack=0.001, decay=0.25,
                sustain=-96, release=0.1, level=5, mix=50),
             fx("TA_HARBECK_EQ2", low_gain=1.5, low_freq=55, mid1_gain=-2, mid1_freq=350)], [], [], []],
           xfaders=[shape("Sub", ("0;0;mix", 0.4, 0.6)), shape("Thump", ("0;1;low_gain", 0.5, 0.6))],
           out_volume=-3.2),
    preset("Drums/Snare Nonlin", "Snare", "Insert", "Rock",
           [[fx("TA_DBX180A", compression=40, dry=60, wet=40),
             fx("TA_HARBECK_EQ2", mid1_gain=-2, mid1_freq=500, high_gain=2, high_freq=7000, high_mode=1)],
            [fx("TA_AMSRMX16NONLIN", dry=-40, wet=0, decay=4)], [], []],
           sends={"in_aux1,level": -10},
           xfaders=[shape("Squash", ("0;0;compression", 0.3, 0.6)), shape("Nonlin", ("-200;0;level", 0.3, 0.8))],
           out_volume=-2.4),
    preset("Drums/Lo-Fi Beat", "Drums", "Insert", "Hip-Hop",
           [[fx("TA_BIT_CRUSH", bit=8, downsample=16000),
             fx("TA_HRFILTER", center_freq=3000, resonance=1, mode=0),
             fx("TA_LIMITER143")], [], [], []],
           xfaders=[shape("Crush", ("0;0;bit", 0.4, 0.6)), shape("Filter", ("0;1;center_freq", 0.5, 0.7))],
           out_volume=-15.1),
    # The kit crushed and squeezed, and a room on the send, crushed harder.
    preset("Drums/Crushed Room", "Drums", "Group Bus", "Electronic",
           [[fx("TA_BIT_CRUSH2", bit=10, downsample=22050),
             fx("TA_SLKSCOMPRESSOR", threshold=-14, ratio=3, attack=0.005, release=0.2, makeup=3)],
            [fx("TA_REVROOM", time=0.8, diffusion=70, decay=50, damping=6000, predelay=0.005, wet=100),
             fx("TA_BIT_CRUSH2", bit=12, downsample=11025)], [], []],
           sends={"in_aux1,level": -6},
           xfaders=[shape("Crush", ("0;0;bit", 0.5, 0.7)), shape("Squeeze", ("0;1;threshold", 0.5, 0.7))],
           out_volume=-2.5),
    # A leveller lifts the quiet "s" with the quiet syllables: a split-band de-esser after
    # it keeps the "s" where it was.
    preset("Vocals/Vocal Leveller", "Vocals", "Insert", "Soul",
           [[fx("TA_LA2A", gain=20, peak_red=30),
             fx("TA_DEESSER", mode=1, threshold=-30, freq=7000),
             fx("TA_DOLBY361MOD", dry=50, wet=50),
             fx("TA_SRSWOW")], [], [], []],
           xfaders=[shape("Level", ("0;0;peak_red", 0.2, 0.5)), shape("Stress", ("0;2;wet", 0.3, 0.7))],
           out_volume=1.4),
    preset("Vocals/Reverse Swell", "Vocals", "Insert", "Ambient",
           [[fx("TA_HARBECK_CASTRELL", Amount=40),
             fx("TA_HARBECK_LPFHPF", hpf_freq=120, lpf_freq=16000)],
            [fx("TA_REVINVERSE", wet=100)], [fx("TA_REVIR")], []],
           sends={"in_aux1,level": -12, "in_aux2,level": -16},
           xfaders=[shape("Swell", ("-200;0;level", 0.3, 0.7)), shape("Amount", ("0;0;Amount", 0.3, 0.5))],
           out_volume=-3.9),
    # Clean: little drive; the amp's bright voicing levelled by its own graphic bands and
    # a tilt after it, so the guitar keeps its body.
    preset("Guitars/Mesa Clean", "Guitar Electric", "Insert", "Pop",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=60, lpf_freq=14000),
             fx("TA_MESA_50CAL_CLEAN", drive=1.5, bass=10, mid=10, treble=2, presence=2, band0=10, band1=12, band2=8,
                band4=-8, level=15),
             fx("TA_HARBECK_EQ2", low_mode=1, low_gain=8, low_freq=300, high_mode=1, high_gain=-4, high_freq=3500)],
            [], [], []],
           xfaders=[shape("Drive", ("0;1;drive", 0.05, 0.25)), shape("Treble", ("0;1;treble", 0.1, 0.3))],
           out_volume=11.9),
    preset("Guitars/Mesa Lead Echo", "Guitar Electric", "Insert", "Rock",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=90, lpf_freq=11000),
             fx("TA_MESA_50CAL_LEAD", drive=6, level=6),
             fx("TA_ECHOFILTER", time=Synced(0.38), regen=30, mix=25, dry=100)], [], [], []],
           xfaders=[shape("Gain", ("0;1;drive", 0.3, 0.5)), shape("Echo", ("0;2;mix", 0.15, 0.4))],
           out_volume=7.0),
    preset("Guitars/Lab Series Drive", "Guitar Electric", "Insert", "Rock",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=80, lpf_freq=12000),
             fx("TA_LABSERIES5DIST", volume=6)], [], [], []],
           xfaders=[shape("Drive", ("0;1;volume", 0.5, 0.8)), shape("Mid", ("0;1;mid", 0.4, 0.7))],
           out_volume=10.7),
    preset("Guitars/Plexi Lead", "Guitar Electric", "Insert", "Rock",
           [[fx("TA_HARBECK_LPFHPF", hpf_freq=90, lpf_freq=11000),
             fx("TA_MSUPERLEAD", drive=6, volume=5)], [], [], []],
           xfaders=[shape("Drive", ("0;1;drive", 0.5, 0.8)), shape("Presence", ("0;1;presence", 0.4, 0.7))],
           out_volume=-10.4),
    preset("Guitars/Distortion Cab", "Guitar Electric", "Insert", "Metal",
           [[fx("TA_DIST", drive=6, tone=5, level=7),
             fx("TA_CABIR")], [], [], []],
           xfaders=[shape("Drive", ("0;0;drive", 0.4, 0.8)), shape("Tone", ("0;0;tone", 0.4, 0.7))],
           out_volume=-2.9),
    # The octave generator's voices are silent until set: the +1 octave voice under the dry
    # note, 6 dB below it.
    preset("Guitars/Octave Up", "Guitar Electric", "Insert", "Rock",
           [[fx("TA_POG2", dry=10, p1octave=7),
             fx("TA_HARBECK_EQ2", low_gain=-2, low_freq=150, high_gain=1, high_freq=6000, high_mode=1)], [], [], []],
           xfaders=[shape("Shimmer", ("0;1;high_gain", 0.5, 0.6)), shape("Body", ("0;1;low_gain", 0.4, 0.5))],
           out_volume=-2.1),
    preset("Bass/SVT Cab", "Bass", "Insert", "Rock",
           [[fx("TA_SVT_CL", gain=5), fx("TA_BASS8X10")], [], [], []],
           xfaders=[shape("Gain", ("0;0;gain", 0.4, 0.6)), shape("Treble", ("0;0;treble", 0.4, 0.6))]),
    preset("Bass/Superbass", "Bass", "Insert", "Rock",
           [[fx("TA_MSUPERBASS", drive=5), fx("TA_BASS1x15")], [], [], []],
           xfaders=[shape("Drive", ("0;0;drive", 0.4, 0.6)), shape("Bass", ("0;0;bass", 0.4, 0.6))],
           out_volume=6.6),
    preset("Bass/Studio 500", "Bass", "Insert", "Funk",
           [[fx("TA_BASSAMP1")], [], [], []],
           xfaders=[shape("Drive", ("0;0;drive", 0.4, 0.6)), shape("Color", ("0;0;color", 0.4, 0.6))],
           out_volume=9.2),
    preset("Bass/Tube Bass Glue", "Bass", "Insert", "Soul",
           [[fx("TA_BASSAMP2"), fx("TA_FAIRCHILD670")], [], [], []],
           xfaders=[shape("Drive", ("0;0;drive", 0.4, 0.6)), shape("Blend", ("0;0;blend", 0.4, 0.6))],
           out_volume=5.6),
    preset("Bass/MMark Bass", "Bass", "Insert", "Funk",
           [[fx("TA_BASSAMP3")], [], [], []],
           xfaders=[shape("Drive", ("0;0;drive", 0.4, 0.6)), shape("Color", ("0;0;color", 0.4, 0.6))]),
    preset("Keyboards/Rotary Organ", "Organ", "Insert", "Soul",
           [[fx("TA_LESLIE")], [], [], []],
           xfaders=[shape("Drive", ("0;0;drive", 0.4, 0.6)), shape("Room", ("0;0;room", 0.4, 0.6))],
           out_volume=3.9),
    preset("Keyboards/Rotary Organ Fast", "Organ", "Insert", "Rock",
           [[fx("TA_LESLIE2")], [], [], []],
           xfaders=[shape("Drive", ("0;0;drive", 0.4, 0.6)), shape("Room", ("0;0;room", 0.4, 0.6))]),
    # Mid-side mastering: the low end of the side shelved away (a mono bass), air on the
    # side, mid and side compressed alike (the side's threshold 13 dB lower, where it sits
    # under the mid) so the width holds, then the limiters.
    preset("Master/Master Mid-Side", "Any", "Master", "Pop",
           [[fx("TA_HARBECK_EQ2_MS", m_mid1_gain=-1, m_mid1_freq=300, s_low_mode=1, s_low_gain=-12, s_low_freq=150,
                s_high_mode=1, s_high_gain=2.5, s_high_freq=8000),
             fx("TA_HARBECK_COMPRMS", mid_threshold=-15, mid_attack=0.02, mid_release=0.25, mid_ratio=1.5,
                side_threshold=-28, side_attack=0.02, side_release=0.25, side_ratio=1.5, side_makeup=-3),
             fx("TA_MULTIBANDCOMPRTHRESHOLD"),
             fx("TA_HARBECK_LIMITERMS", ceiling=-1), fx("TA_MASTERLIMITERTHRESHOLD", threshold=-4, Level=1.5)], [], [], []],
           xfaders=[shape("Squeeze", ("0;1;mid_threshold", 0.4, 0.6)), shape("Width", ("0;0;s_high_gain", 0.55, 0.62))]),
    # The limiter's ceiling is a soft clip of samples: 2 dB under full scale for true peaks
    # under -1 dBTP.
    preset("Master/Master Match", "Any", "Master", "Pop",
           [[fx("TA_HR_MATCHINGEQ"), fx("TA_DOLBY361", compression=30, wet=30), fx("TA_HARBECK_LIMITER", ceiling=-2)], [], [], []],
           xfaders=[shape("Squeeze", ("0;1;compression", 0.2, 0.4)), shape("Limit", ("0;2;threshold", 0.5, 0.6))]),
]


def number(v):
    text = repr(float(v))
    return text[:-2] if text.endswith(".0") else text


def effect_xml(effect, indent):
    effect_id, params = effect
    pad = " " * indent
    lines = [f"{pad}<effect id={quoteattr(effect_id)}>", f"{pad}  <parameters>"]
    for name, value in params.items():
        if isinstance(value, Synced):
            values = (f"unsynced_user_value=\"{number(value.seconds)}\" synced_user_value=\"{number(value.note)}\" "
                      f"sync_user_value=\"{number(1 if value.sync else 0)}\"")
        else:
            values = f"user_value=\"{number(value)}\""
        lines.append(f"{pad}    <parameter name={quoteattr(name)} {values}/>")
    lines += [f"{pad}  </parameters>", f"{pad}</effect>"]
    return lines


def document(p):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", '<preset format_version="6" information="">', "  <channels>"]
    for slots in p["channels"]:
        lines += ["    <channel>", "      <slots>"]
        for s in range(5):
            lines += effect_xml(slots[s] if s < len(slots) else fx("TA_DUMMY"), 8)
        lines += ["      </slots>", "    </channel>"]
    lines.append("  </channels>")
    if p["sends"]:
        lines += ["  <global>", '    <effect id="TA_GLOBAL">', "      <parameters>"]
        for name, value in p["sends"].items():
            lines.append(f"        <parameter name=\"auxsend,{name}\" user_value=\"{number(value)}\"/>")
        lines += ["      </parameters>", "    </effect>", "  </global>"]
    if p["out_volume"] is not None:
        lines += ["  <out>", '    <effect id="TA_OUTPUT">', "      <parameters>",
                  f"        <parameter name=\"ch,out,volume\" user_value=\"{number(p['out_volume'])}\"/>",
                  "      </parameters>", "    </effect>", "  </out>"]
    lines.append("  <reserved_tags>")
    for name, value in (("Instrument", p["instrument"]), ("Type", p["kind"]), ("Producer", PRODUCER),
                        ("Genre", p["genre"])):
        lines.append(f"    <tag name={quoteattr(name)} value={quoteattr(value)}/>")
    lines += ["  </reserved_tags>", "  <user_tags/>"]
    for label, targets in p["xfaders"]:
        lines.append(f"  <xfader value=\"0.5\" label={quoteattr(label)} offlabel=\"\" onlabel=\"\">")
        for address, lo, hi in targets:
            lines.append(f"    <interpolation param={quoteattr(address)} label=\"\" min=\"{number(lo)}\" "
                         f"max=\"{number(hi)}\" curve=\"0\"/>")
        lines.append("  </xfader>")
    lines.append("</preset>")
    return "\n".join(lines) + "\n"


CATALOG = ROOT / "model" / "catalog" / "catalog.xml"


def effects_table():
    """The developers' note of which preset shows which effect of the catalog (the pack
    tool leaves .md files out of the archive)."""
    import xml.etree.ElementTree as ET
    entries = [(e.get("id"), e.get("label"), e.get("category")) for e in ET.parse(CATALOG).getroot().findall("entry")
               if e.get("id") != "TA_DUMMY" and not e.get("hidden")]
    shown = {}
    for p in PRESETS:
        for channel in p["channels"]:
            for effect_id, _ in channel:
                shown.setdefault(effect_id, [])
                if p["path"] not in shown[effect_id]:
                    shown[effect_id].append(p["path"])
    lines = ["# Effects the factory presets show", "",
             "Generated by tools/factory_pack/make_presets.py from its presets and the effect catalog.", "",
             "| effect | label | category | shown by |", "|---|---|---|---|"]
    # The sample picker passes its input unchanged (a capture point for the host): no
    # preset can make it heard.
    silent = {"TA_SAMPLE_PICKER": "(passes audio unchanged: nothing to hear)"}
    for effect_id, label, category in entries:
        by = ", ".join(shown.get(effect_id, [])) or silent.get(effect_id, "(none yet)")
        lines.append(f"| {effect_id} | {label} | {category} | {by} |")
    missing = sum(1 for e in entries if e[0] not in shown)
    lines += ["", f"{len(entries) - missing} of {len(entries)} effects are shown; not shown: {missing}."]
    return "\n".join(lines) + "\n"


def expected_files():
    files = {pathlib.Path(name): text for name, text in PACK_ENTRIES.items()}
    for p in PRESETS:
        files[pathlib.Path("Presets") / (p["path"] + ".xml")] = document(p)
    files[pathlib.Path("EFFECTS.md")] = effects_table()
    return files


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    files = expected_files()
    if args.check:
        stale = [str(f) for f, text in files.items()
                 if not (OUT / f).exists() or (OUT / f).read_text(encoding="utf-8") != text]
        # The pack's picture comes from velmor_gen_skin --pack.
        extra = [str(f.relative_to(OUT)) for f in OUT.rglob("*")
                 if f.is_file() and f.relative_to(OUT) not in files and f.name != "image2.png"]
        if stale or extra:
            print("factory content differs from its generator:", stale + extra)
            return 1
        return 0
    for f, text in files.items():
        (OUT / f).parent.mkdir(parents=True, exist_ok=True)
        (OUT / f).write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
