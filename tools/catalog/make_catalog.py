#!/usr/bin/env python3
"""Writes the embedded effect catalog (model/catalog/catalog.xml).

The entry list (ids, labels, parameter names, kinds and engine indices) is in
entries.py; labels, units, defaults and positions come from the tables below, and
where an entry leaves them open they are chosen from the parameter's name so that
they fit the effect's descriptor table. Run from anywhere:

    python3 tools/catalog/make_catalog.py          # writes the file
    python3 tools/catalog/make_catalog.py --check  # fails when the file is out of date

The output is committed; the build embeds it.
"""

import base64
import os
import re
import struct
import sys
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from entries import ENTRIES  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "model", "catalog", "catalog.xml")

KEYWORDS = {"ec": "engine_continuous", "eb": "engine_bool", "ed": "engine_discrete", "el": "engine_list",
            "es": "engine_syncable", "er": "engine_raw", "c": "constant", "s": "string", "l": "list",
            "b": "bool", "f": "float"}

CATEGORIES = [("inline", ""), ("Dynamic", "Dynamic"), ("EQ", "EQ"), ("Harmonic", "Harmonic"),
              ("Modulation", "Modulation"), ("Reverb", "Reverb"), ("Delay", "Delay"),
              ("Amps/Cabs", "Amps/Cabs"), ("Synth", "Synth"), ("Other", "Other")]

MEMBERS = {
    "inline": "TA_DUMMY",
    "Dynamic": "TA_HARBECK_CASTRELL TA_HARBECK_COMPR TA_HARBECK_COMPRMS TA_HARBECK_LIMITER TA_HARBECK_LIMITERMS "
               "TA_DBX180A TA_DOLBY361 TA_DOLBY361MOD TA_TRANSIENT_DESIGNER TA_FREQ_GATE TA_DEESSER "
               "TA_MULTIBANDCOMPR TA_MULTIBANDCOMPRTHRESHOLD TA_MASTERLIMITER TA_MASTERLIMITERTHRESHOLD "
               "TA_LIMITER143 TA_FAIRCHILD670 TA_1176 TA_SLKSCOMPRESSOR TA_LA2A",
    "EQ": "TA_HARBECK_EQ2 TA_HARBECK_EQ2_MS TA_HARBECK_LPFHPF TA_HARBECK_LPFHPF_MS TA_TCPRE TA_HRFILTER TA_SRSWOW "
          "TA_HR_MATCHINGEQ TA_EQ84",
    "Harmonic": "TA_BIT_CRUSH TA_BIT_CRUSH2 TA_HARBECK_TAPESIM TA_DIST TA_CENTAUR TA_BIGM TA_FUZZRACE "
                "TA_METALPLANET TA_HREXCITER TA_POG2 TA_CULTURE_VULTURE TA_ALPHAOMEGA",
    "Modulation": "TA_HARBECK_CHORUS TA_VB2 TA_AUTOWAH TA_OCTAVER2 TA_PHASE90 TA_FLANGER TA_TREMOLO TA_HRSPACER "
                  "TA_SOLINA_MOD TA_DIMENSIOND TA_CEB3",
    "Reverb": "TA_REVINVERSE TA_REVHALL TA_REVROOM TA_REVPLATE TA_REVSPRING TA_AMSRMX16NONLIN TA_REVIR",
    "Delay": "TA_ECHOTAPE TA_ECHOFILTER TA_AMSRMX16ECHO TA_ADASTD1",
    "Amps/Cabs": "TA_GUITAR_AMP TA_MESA_50CAL_CLEAN TA_MESA_50CAL_LEAD TA_LABSERIES5CLEAN TA_LABSERIES5DIST "
                 "TA_TWEED_DELUXE TA_MSUPERBASS TA_MSUPERLEAD TA_SVT_CL TA_BASS8X10 TA_BASS1x15 TA_LESLIE "
                 "TA_LESLIE2 TA_CABIR TA_BASSAMP1 TA_BASSAMP2 TA_BASSAMP3",
    "Synth": "TA_SAMPLE_PLAYER",
    "Other": "TA_SAMPLE_PICKER",
}
CATEGORY_OF = {i: c for c, ids in MEMBERS.items() for i in ids.split()}

COMPRESSION_CURVE = set(
    "TA_HARBECK_CASTRELL TA_HARBECK_COMPR TA_HARBECK_COMPRMS TA_HARBECK_LIMITER TA_HARBECK_LIMITERMS TA_FREQ_GATE "
    "TA_DEESSER TA_MULTIBANDCOMPR TA_MULTIBANDCOMPRTHRESHOLD TA_MASTERLIMITER TA_MASTERLIMITERTHRESHOLD "
    "TA_LIMITER143 TA_SLKSCOMPRESSOR".split())

# Relative processing cost of the effects that state one; the others keep 1, hidden
# entries and the empty slot 0.
WEIGHTS = {"TA_ALPHAOMEGA": "5.1", "TA_AUTOWAH": "4.6", "TA_BIGM": "4.6", "TA_CABIR": "5", "TA_CEB3": "1.5",
           "TA_CENTAUR": "3", "TA_CULTURE_VULTURE": "1.5", "TA_DIMENSIOND": "1.2", "TA_ECHOFILTER": "5.6",
           "TA_ECHOTAPE": "5.6", "TA_FLANGER": "4.6", "TA_FUZZRACE": "4.6", "TA_HARBECK_CHORUS": "5.2",
           "TA_LABSERIES5CLEAN": "4.6", "TA_LABSERIES5DIST": "4.6", "TA_METALPLANET": "4.6", "TA_OCTAVER2": "4.6",
           "TA_PHASE90": "4.6", "TA_POG2": "15", "TA_SOLINA_MOD": "1.5", "TA_TCPRE": "1.6", "TA_TREMOLO": "4.6",
           "TA_TWEED_DELUXE": "4.6", "TA_VB2": "4.6"}

GROUP_LABELS = {
    "low": "Low", "mid": "Mid", "high": "High", "level": "Level", "lpf": "LPF", "hpf": "HPF", "side": "Side",
    "gen": "General", "col": "Colour", "time": "Time", "tape": "Tape", "mod": "Modulation", "lfo": "LFO",
    "master": "Master", "del": "Delay", "eq": "EQ", "eff": "Eff", "filter": "Filter", "env": "Envelope",
    "xov": "Crossover", "band1": "Band 1", "band2": "Band 2", "band3": "Band 3", "band4": "Band 4",
    "dyn": "Dynamics", "out": "Output", "rev": "Reverb", "mix": "Mix", "reg": "Regen", "fil": "Filter",
    "seq": "Sequencer", "ir": "IR", "lev": "Level", "bass": "Bass", "wow": "Wow", "pitch": "Pitch",
    "effect": "Effect", "display": "Display", "internal": "Internal",
}
ENTRY_GROUP_LABELS = {
    "TA_BIGM": {"lpf": "Amp"}, "TA_FUZZRACE": {"lpf": "Amp"}, "TA_METALPLANET": {"lpf": "Amp"},
    "TA_LABSERIES5CLEAN": {"lpf": "Amp"}, "TA_LABSERIES5DIST": {"lpf": "Amp"}, "TA_HRSPACER": {"lpf": "Stereo"},
    "TA_REVIR": {"ir": "IR", "lev": "Level"},
}

NOTES_19 = ["4", "3", "2", "1", "1/2d", "1/2", "1/2t", "1/4d", "1/4", "1/4t", "1/8d", "1/8", "1/8t", "1/16d",
            "1/16", "1/16t", "1/32d", "1/32", "1/32t"]
NOTES_16_DOWN = NOTES_19[3:]
NOTES_16_UP = ["1/32t", "1/32", "1/32d", "1/16t", "1/16", "1/16d", "1/8t", "1/8", "1/8d", "1/4t", "1/4", "1/4d",
               "1/2t", "1/2", "1/2d", "1"]
ORDERS = ["12 dB/oct", "18 dB/oct", "24 dB/oct"]
LED = {"_ledbutton": "1"}
RADIO = {"_radiobuttons": "1"}


def P(**kw):
    return kw


# Parameter details by entry and name. Keys: label, unit, default, pos (labels),
# lpos (label, value pairs), off, on, props, group, hash, raw, volatile, and for
# syncables du (unsynced default), ds (synced default), dsync (sync default).
DETAILS = {
    "TA_HARBECK_CASTRELL": {"Amount": P(unit="%", default=50)},
    "TA_HARBECK_EQ2": {},  # filled below
    "TA_HARBECK_EQ2_MS": {},
    "TA_HARBECK_LPFHPF": {
        "lpf_onoff": P(label="LPF enable", default=1, props=LED), "hpf_onoff": P(label="HPF enable", default=1, props=LED),
        "lpf_solo": P(label="LPF Solo", props=LED), "hpf_solo": P(label="HPF Solo", props=LED),
        "lpf_freq": P(label="LPF Freq", unit="Hz", default=18000), "lpf_order": P(label="LPF Order", pos=ORDERS),
        "hpf_freq": P(label="HPF Freq", unit="Hz", default=50), "hpf_order": P(label="HPF Order", pos=ORDERS)},
    "TA_HARBECK_LPFHPF_MS": {
        "lpf_onoff": P(label="LPF enable", default=1, props=LED), "hpf_onoff": P(label="HPF enable", default=1, props=LED),
        "lpf_solo": P(label="LPF Solo", props=LED), "hpf_solo": P(label="HPF Solo", props=LED),
        "lpf_freq_mid": P(label="Mid LPF Freq", unit="Hz", default=18000, group="mid"),
        "lpf_order_mid": P(label="Mid LPF Order", pos=ORDERS, group="mid"),
        "hpf_freq_mid": P(label="Mid HPF Freq", unit="Hz", default=50, group="mid"),
        "hpf_order_mid": P(label="Mid HPF Order", pos=ORDERS, group="mid"),
        "lpf_freq_side": P(label="Side LPF Freq", unit="Hz", default=18000, group="side"),
        "lpf_order_side": P(label="Side LPF Order", pos=ORDERS, group="side"),
        "hpf_freq_side": P(label="Side HPF Freq", unit="Hz", default=50, group="side"),
        "hpf_order_side": P(label="Side HPF Order", pos=ORDERS, group="side")},
    "TA_HARBECK_COMPR": {
        "threshold": P(label="Threshold", unit="dB", default=-30), "attack": P(label="Attack Time", unit="Sec", default=0.01),
        "release": P(label="Release Time", unit="Sec", default=1), "ratio": P(label="Ratio", default=0),
        "makeup": P(label="Makeup", unit="dB", default=0), "sidechain": P(label="Sidechain", unit="Hz", default=110),
        "parallel": P(label="Parallel Mix", unit="%", default=100), "level": P(label="Level", unit="dB", default=0)},
    "TA_HARBECK_LIMITER": {
        "ceiling": P(label="Out Ceiling", unit="dB", default=0), "threshold": P(label="Threshold", unit="dB", default=0),
        "release": P(label="Release", unit="s", default=1), "auto_eq": P(label="Auto Eq", default=0),
        "level": P(label="Level", unit="dB", default=0)},
    "TA_HARBECK_LIMITERMS": {
        "ceiling": P(label="Out Ceiling", unit="dB", default=0),
        "mid_threshold": P(label="Mid Threshold", unit="dB", default=0),
        "mid_release": P(label="Mid Release", unit="s", default=1), "mid_auto_eq": P(label="Mid Auto Eq"),
        "side_threshold": P(label="Side Threshold", unit="dB", default=0),
        "side_release": P(label="Side Release", unit="s", default=1), "side_auto_eq": P(label="Side Auto Eq"),
        "level": P(label="Level", unit="dB", default=0)},
    "TA_DBX180A": {"compression": P(unit="%", default=50), "dry": P(unit="%", default=50),
                   "wet": P(unit="%", default=50), "level": P(unit="dB", default=0)},
    "TA_DOLBY361": {"compression": P(unit="%", default=50), "vocal_mod": P(default=0), "dry": P(unit="%", default=50),
                    "wet": P(unit="%", default=50), "level": P(unit="dB", default=0)},
    "TA_DOLBY361MOD": {"compression": P(default=50), "vocal_mod": P(default=1), "dry": P(unit="%", default=50),
                       "wet": P(unit="%", default=50), "level": P(unit="dB", default=0)},
    "TA_BIT_CRUSH": {"bit": P(label="Bits", pos=["2", "4", "8", "12", "16", "24", "full"], default=1),
                     "downsample": P(unit="Hz", default=22050), "antialias": P(label="Antialias"),
                     "drive": P(default=0)},
    "TA_BIT_CRUSH2": {"bit": P(label="Bits", lpos=[("2", 2), ("4", 4), ("8", 8), ("12", 12), ("16", 16), ("24", 24),
                                                   ("full", 32)], default=1),
                      "downsample": P(unit="Hz", default=22050), "antialias": P(label="Antialias"),
                      "drive": P(default=0)},
    "TA_TRANSIENT_DESIGNER": {"attack": P(default=0), "sustain": P(default=0),
                              "version": P(label="Version", off="Old", on="New", default=0)},
    "TA_FREQ_GATE": {
        "gate_thresh": P(label="Gate Threshold", unit="dB", default=-40),
        "exp_thresh": P(label="Expander Threshold", unit="dB", default=-30),
        "attack": P(unit="s", default=0.005), "hold": P(unit="s", default=0), "release": P(unit="sec", default=0.1),
        "ratio": P(default=0.5), "low_cut": P(label="Low Cut", unit="Hz", default=20),
        "high_cut": P(label="High Cut", unit="Hz", default=20000)},
    "TA_HARBECK_TAPESIM": {"drive": P(unit="dB", default=10), "bias": P(unit="%", default=50),
                           "speed": P(unit="inch/sec", default=15), "noise": P(unit="dB", default=-1000),
                           "wow": P(label="Wow/flutt", unit="%", default=0), "level": P(unit="dB", default=0)},
    "TA_HARBECK_CHORUS": {"speed": P(unit="Hz", default=0.5), "depth": P(unit="%", default=50),
                          "level": P(unit="%", default=65), "stereo": P(unit="%", default=50)},
    "TA_REVINVERSE": {
        "time": P(unit="s", default=1, group="gen"),
        "time-synced": P(label="Time BPM Sync", props=RADIO, group="gen"),
        "time-bpm": P(label="Time BPM", default=8, group="gen",
                      pos=["1/16t", "1/16", "1/16d", "1/8t", "1/8", "1/8d", "1/4t", "1/4", "1/4d", "1/2t", "1/2",
                           "1/2d"]),
        "diffusion": P(unit="%", default=50, group="gen"), "high": P(unit="Hz", default=8000, group="col"),
        "predelay": P(unit="s", default=0, group="gen"), "predelay-synced": P(label="Predelay BPM Sync", group="gen"),
        "predelay-bpm": P(label="Predelay BPM", default=4, group="gen",
                          pos=["1/32", "1/32d", "1/16", "1/16d", "1/8", "1/8d", "1/4", "1/4d", "1/2"]),
        "low": P(unit="Hz", default=100, group="col"), "wet": P(unit="%", default=25, group="gen"),
        "level": P(unit="%", default=100, group="gen")},
    "TA_REVHALL": {"time": P(unit="s", default=2), "size": P(unit="%", default=50), "diffusion": P(unit="%", default=50),
                   "shape": P(unit="%", default=50), "high": P(unit="x", default=1, group="col"),
                   "predelay": P(unit="s", default=0), "wet": P(unit="%", default=15), "level": P(unit="%", default=100)},
    "TA_REVROOM": {"time": P(unit="s", default=2), "diffusion": P(unit="%", default=50), "decay": P(unit="%", default=50),
                   "damping": P(unit="Hz", default=1, group="col"), "predelay": P(unit="s", default=0),
                   "wet": P(unit="%", default=15), "level": P(unit="%", default=100)},
    "TA_REVPLATE": {"time": P(unit="s", default=2), "size": P(unit="%", default=50), "diffusion": P(unit="%", default=50),
                    "shape": P(unit="%", default=50), "colour": P(unit="x", default=1, group="col"),
                    "predelay": P(unit="s", default=0), "wet": P(unit="%", default=15), "level": P(unit="%", default=100)},
    "TA_REVSPRING": {"time": P(unit="s", default=4), "bright": P(unit="%", default=50, group="col"),
                     "tension": P(unit="x", default=1, group="col"), "wet": P(unit="%", default=15),
                     "dry": P(unit="%", default=100), "predelay": P(unit="s", default=0),
                     "level": P(label="Output Level", unit="dB", default=0)},
    "TA_AMSRMX16NONLIN": {"dry": P(unit="dB", default=-40, group="master"), "wet": P(unit="dB", default=-12, group="master"),
                          "decay": P(default=5, group="rev"), "predelay": P(unit="s", default=0, group="rev"),
                          "high": P(default=0, group="rev"), "level": P(unit="dB", default=0, group="master")},
    "TA_ECHOTAPE": {
        "time": P(label="Time", unit="s", du=0.5, ds=0, dsync=0, pos=NOTES_16_UP, group=""),
        "regen": P(unit="%", default=25, group="time"),
        "spread": P(unit="s", du=0, ds=0, dsync=0, group="time",
                    pos=["1/64", "1/32t", "1/32", "1/32d", "1/16t", "1/16", "1/16d", "1/8t", "1/8", "1/8d", "1/4t",
                         "1/4"]),
        "wow-flut": P(label="Wow/Flut", unit="", default=0, group="tape"),
        "dist": P(label="Dist", unit="%", default=30, group="tape"),
        "mix": P(label="Effect Lev", unit="%", default=30, group=""), "dry": P(label="Dry Lev", unit="%", default=100, group=""),
        "level": P(label="Output Level", unit="dB", default=0, group=""),
        "stereo_flip": P(label="Stereo", off="Normal", on="Flip", props=RADIO, group=""),
        "reverse": P(label="Reverse", off="Normal", on="Reverse", props=RADIO, group="")},
    "TA_ECHOFILTER": {
        "time": P(label="Time", unit="s", du=0.5, ds=0, dsync=0, pos=NOTES_16_UP, group=""),
        "regen": P(unit="%", default=25, group="time"), "speed": P(unit="Hz", default=1, group="lfo"),
        "center": P(unit="Hz", default=4000, group="lfo"), "depth": P(unit="Oct", default=1, group="lfo"),
        "mix": P(label="Dly Lev", unit="%", default=30, group=""), "level": P(unit="dB", default=0, group=""),
        "dry": P(label="Dry Lev", unit="%", default=100, group=""),
        "stereo_flip": P(label="Stereo", off="Normal", on="Flip", props=RADIO, group=""),
        "reverse": P(label="Reverse", off="Normal", on="Reverse", props=RADIO, group="")},
    "TA_AMSRMX16ECHO": {
        "dry": P(unit="dB", default=0, group="master"), "wet": P(unit="dB", default=-12, group="master"),
        "delay_l": P(label="Delay Left", unit="s", default=0.5, group="del"),
        "dell-synced": P(label="DelayL BPM Sync", group="del"),
        "dell-bpm": P(label="DelayL BPM", default=8, pos=NOTES_16_UP, group="del"),
        "regen_l": P(label="Regen Left", default=3, group="del"),
        "delay_r": P(label="Delay Right", unit="s", default=0.5, group="del"),
        "delr-synced": P(label="DelayR BPM Sync", group="del"),
        "delr-bpm": P(label="DelayR BPM", default=8, pos=NOTES_16_UP, group="del"),
        "regen_r": P(label="Regen Right", default=3, group="del"),
        "reverse": P(off="Normal", on="Reverse", group="del"), "low": P(default=0, group="eq"),
        "high": P(default=0, group="eq"), "level": P(unit="dB", default=0, group="master")},
    "TA_DIST": {"drive": P(default=6), "tone": P(default=5), "level": P(default=7),
                "version": P(off="Old", on="Tube Screamer", default=0)},
    "TA_CENTAUR": {"drive": P(default=6), "tone": P(default=5), "level": P(default=7)},
    "TA_GUITAR_AMP": {
        "model": P(label="Model", default=1, pos=["Fender Twin", "JCM900", "Dual Rectifier", "AC30", "Peavey 5150",
                                                   "JMP 2203", "JCM800 2210 Clean", "JCM800 2210 Dist", "JTM45"]),
        "drive": P(default=5), "bass": P(default=5), "mid": P(default=5), "treble": P(default=5),
        "presence": P(default=2), "volume": P(default=8), "level": P(unit="dB", default=0)},
    "TA_SVT_CL": {"gain": P(default=5), "ultra_lo": P(label="Ultra Lo"), "ultra_hi": P(label="Ultra Hi"),
                  "bass": P(default=5), "midrange": P(default=5), "mid_freq": P(label="Mid Freq", default=5),
                  "treble": P(default=5), "master": P(default=7)},
    "TA_BIGM": {"drive": P(default=5), "tone": P(default=5), "level": P(default=8)},
    "TA_FUZZRACE": {"drive": P(default=5), "tone": P(default=5), "level": P(default=8)},
    "TA_METALPLANET": {"drive": P(default=5), "low": P(default=5), "mid": P(default=5), "high": P(default=5),
                       "level": P(default=8)},
    "TA_VB2": {"speed": P(unit="Hz", du=2, ds=0, dsync=0, pos=NOTES_16_DOWN),
               "depth": P(unit="%", default=50), "level": P(unit="%", default=80)},
    "TA_AUTOWAH": {
        "filter": P(unit="%", default=0, group="filter"),
        "speed": P(unit="Hz", du=3, ds=0, dsync=0, pos=NOTES_19, group="lfo"),
        "depth": P(unit="%", default=0, group="lfo"), "sensitivity": P(unit="%", default=0, group="env"),
        "release": P(unit="Sec", default=1, group="env"),
        "mode": P(default=1, pos=["LPF", "BPF", "HPF"], group="filter"),
        "polar": P(label="Polarity", default=0, pos=["+", "-"], group="env"),
        "level": P(unit="dB", default=0, group="")},
    "TA_BASS8X10": {"x_pos": P(label="Xpos", off="In axis", on="Off Axis"), "z_pos": P(label="Zpos", off="Near", on="Far"),
                    "tweeter": P(label="Tweeter")},
    "TA_BASS1x15": {"x_pos": P(label="Xpos", off="In axis", on="Off Axis"), "z_pos": P(label="Zpos", off="Near", on="Far"),
                    "tweeter": P(label="Tweeter")},
    "TA_DEESSER": {"mode": P(pos=["Wideband", "Split-band"], default=0), "threshold": P(unit="dB", default=0),
                   "freq": P(label="Frequency", unit="Hz", default=5000),
                   "sidechain": P(label="Side Chain", pos=["HPF", "BPF"], default=0), "solo": P(label="Solo")},
    "TA_LESLIE": {"speed": P(pos=["Stop", "Slow", "Fast"], default=1), "drive": P(default=10),
                  "room": P(unit="dB", default=-30), "lo-hi": P(label="Lo/Hi Balance", unit="%", default=0),
                  "level": P(unit="dB", default=2), "version": P(label="Mono Version", off="Old", on="New")},
    "TA_LESLIE2": {"speed": P(pos=["Stop", "Slow", "Fast"], default=1), "drive": P(default=10),
                   "room": P(unit="dB", default=-30), "lo-hi": P(label="Lo/Hi Balance", unit="%", default=-20),
                   "level": P(unit="dB", default=2), "bass-slow": P(label="Bass Slow Speed", unit="Hz", default=0.4),
                   "bass-fast": P(label="Bass Fast Speed", unit="Hz", default=3.8),
                   "horn-slow": P(label="Horn Slow Speed", unit="Hz", default=0.5),
                   "horn-fast": P(label="Horn Fast Speed", unit="Hz", default=6.7)},
    "TA_OCTAVER2": {"tone": P(unit="%", default=0), "oct1": P(label="Octave-1", unit="dB", default=0),
                    "oct2": P(label="Octave-2", unit="dB", default=-36), "dry": P(unit="dB", default=0)},
    "TA_PHASE90": {"speed": P(unit="Hz", default=1), "resonance": P(unit="%", default=50), "level": P(unit="%", default=60)},
    "TA_FLANGER": {"rate": P(unit="Hz", du=1, ds=0, dsync=0, pos=NOTES_19), "range": P(unit="%", default=50),
                   "color": P(unit="%", default=50), "intensity": P(unit="%", default=50)},
    "TA_TREMOLO": {"mode": P(lpos=[("Opto", 0), ("VCA", 1)], default=0),
                   "rate": P(unit="Hz", du=1, ds=0, dsync=0, pos=NOTES_16_DOWN),
                   "intensity": P(default=8), "panning": P(props=LED)},
    "TA_HRSPACER": {"width": P(unit="%", default=0), "gain": P(unit="dB", default=0), "asymmetry": P(unit="%", default=0),
                    "rotation": P(unit="%", default=0), "shuffle": P(unit="%", default=0)},
    "TA_MASTERLIMITER": {"gain": P(unit="dB", default=0), "attack": P(unit="mS", default=0.1),
                         "release": P(unit="Sec", default=0.1), "knee": P(unit="dB", default=0),
                         "enhance": P(unit="dB", default=0), "Level": P(unit="dB", default=0, group="out")},
    "TA_MASTERLIMITERTHRESHOLD": {"threshold": P(unit="dB", default=0), "attack": P(unit="mS", default=0.1),
                                  "release": P(unit="Sec", default=0.1), "knee": P(unit="dB", default=0),
                                  "enhance": P(unit="dB", default=0), "Level": P(unit="dB", default=0, group="out")},
    "TA_HREXCITER": {"tune": P(unit="Hz", default=0.5), "harmonics": P(unit="%", default=1),
                     "threshold": P(unit="dB", default=-6), "mix": P(unit="dB", default=-10)},
    "TA_ADASTD1": {
        "mixa": P(label="MixA", unit="%", default=50, group="mix"), "mixb": P(label="MixB", unit="%", default=50, group="mix"),
        "level": P(unit="dB", default=0, group="mix"), "reg_on": P(label="Regen On/Off", group="reg"),
        "regen": P(unit="%", default=0, group="reg"), "reg_col": P(label="Regen Colour", unit="Hz", default=3000, group="reg"),
        "reg_tap": P(label="Regen Tap", default=2, pos=["1", "3", "6"], group="reg"),
        **{"reg%d" % k: P(label="Tap %d Assign" % k, default=(k + 1) % 2, pos=["Left", "Right", "Off"], group="reg")
           for k in range(1, 7)},
        "del_fix": P(label="Delay Fixed", unit="x", default=3, group="mod"),
        "del_mix": P(label="Delay CV Mix", unit="%", default=20, group="mod"),
        "del_sweep": P(label="Delay Sweep", unit="Hz", default=2, group="mod"),
        "del_mod": P(label="Delay Mod", unit="%", default=0, group="mod")},
    "TA_TCPRE": {"model": P(pos=["Orvand Pre", "Kelbin Pre", "Original Pre"], default=0),
                 "pre_gain": P(label="Gain Trim", default=0), "bass": P(default=5), "treble": P(default=5),
                 "level": P(default=8)},
    "TA_HRFILTER": {
        "center_freq": P(label="Center Freq", unit="Hz", default=1000, group="fil"),
        "resonance": P(unit="Q", default=1, group="fil"),
        "poles": P(pos=["6dB/oct", "12dB/oct", "18dB/oct", "24dB/oct"], default=1, group="fil"),
        "mode": P(pos=["LPF", "HPF", "BPF", "BRF"], default=0, group="fil"),
        "flavour": P(off="Digital", on="Analog", group="fil"),
        "modulation_source": P(label="Modulation Source", default=0, group="fil",
                               pos=["None", "LFO", "Envelope", "Sequence", "Synced LFO", "Synced Sequence"]),
        "modulation_mnt": P(label="Modulation Amount", unit="%", default=0, group="fil"),
        "polarity": P(off="+", on="-", group="fil"), "level": P(label="Out Level", unit="dB", default=0, group="fil"),
        "lfo_speed": P(label="LFO Speed", unit="Hz", default=1, group="lfo"),
        "lfo_waveform": P(label="LFO Waveform", pos=["Triangle", "Square", "Sawtooth", "Sine", "Random"], group="lfo"),
        "lfo_sync_soeed": P(label="LFO Sync Speed", pos=NOTES_19, default=3, group="lfo"),
        "env_release": P(label="Envelope Release", unit="Sec", default=1, group="env"),
        "sequence": P(pos=["Sequence %d" % k for k in range(1, 11)], default=3, group="seq"),
        "sequence_speed": P(label="Sequence Speed", unit="Sec", default=1, group="seq"),
        "sequence_sync_speed": P(label="Sequence Sync Speed", pos=NOTES_19, default=3, group="seq")},
    "TA_CABIR": {"ir": P(label="IR", hash="MD5", raw="impulse8192", group="ir"),
                 "level": P(unit="dB", default=0, group="lev")},
    "TA_REVIR": {"ir": P(label="IR", hash="MD5", raw="emptystream484", group="ir"),
                 "length": P(unit="%", default=100, group="ir"), "mix": P(unit="%", default=100, group="lev"),
                 "level": P(unit="dB", default=0, group="lev"), "predelay": P(unit="s", default=0, group="ir")},
    "TA_SRSWOW": {"bass_mode": P(label="Bass Mode", pos=["Normal", "Small Speaker"], group="bass"),
                  "tru_bass": P(label="TruBass", unit="%", default=0, group="bass"),
                  "wow": P(unit="%", default=0, group="wow"), "level": P(unit="dB", default=0, group="wow")},
    "TA_LIMITER143": {"sensitivity": P(unit="%", default=50), "attack": P(unit="%", default=50),
                      "release": P(unit="%", default=50), "level": P(unit="dB", default=0),
                      "stereo-lnk": P(label="Stereo Link")},
    "TA_POG2": {"dry": P(default=10, group="pitch"), "m2octave": P(label="-2 Octave", default=0, group="pitch"),
                "m1octave": P(label="-1 Octave", default=0, group="pitch"),
                "p1octave": P(label="+1 Octave", default=0, group="pitch"),
                "p2octave": P(label="+2 Octave", default=0, group="pitch"),
                "attack": P(default=0, group="effect"), "cutoff": P(unit="Hz", default=8000, group="effect"),
                "q": P(label="Q", default=1, group="effect"), "detune": P(default=0, group="effect"),
                "dry_in_atk": P(label="Dry Into Atk", off="No", on="Yes", props={"_togglebutton": "1"}, group="effect")},
    "TA_HR_MATCHINGEQ": {
        "profile_a": P(label="Original", off="Start", on="Stop", volatile=True, props={"_togglebutton": "1"}, group="display"),
        "profile_b": P(label="Copy", off="Start", on="Stop", volatile=True, props={"_togglebutton": "1"}, group="display"),
        "amount": P(unit="%", default=100, group="display"), "smooth": P(unit="%", default=50, group="display"),
        "mode": P(label="Mode", default=1, group="internal"),
        "profiles": P(hash="none", raw="profiles", group="internal")},
    "TA_SAMPLE_PLAYER": {
        "waveform": P(pos=["Sine", "Triangle", "Saw", "Square"], default=0),
        "sample": P(hash="none", raw="empty"), "sample_loops": P(label="Sample Loops", hash="none", raw="empty"),
        "sample_name": P(label="Sample Name", default=""),
        "midinote": P(label="MIDI Note", pos=["C%d" % (o - 1) if n == 0 else "%s%d" % (
            ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"][n], o - 1)
            for o in range(8) for n in range(12)], default=48),
        "detune": P(label="Synth Detune", default=0), "triggr_onoff": P(label="Mode", pos=["Off", "Trigger", "Gate"], default=1),
        "random": P(label="Random"), "on_thresh": P(label="Note On Threshold", unit="dB", default=-30),
        "off_thresh": P(label="Note Off Threshold", unit="dB", default=-40),
        "polarity": P(label="Trigger Polarity", off="+", on="-"), "attack": P(unit="s", default=0.001),
        "decay": P(unit="s", default=0.5), "sustain": P(unit="dB", default=0), "release": P(unit="s", default=0.1),
        "level": P(label="Sample Level", unit="dB", default=0), "mix": P(unit="%", default=100)},
    "TA_SOLINA_MOD": {"depth": P(unit="%", default=75), "mix": P(unit="%", default=100), "level": P(unit="dB", default=0)},
    "TA_DIMENSIOND": {"p%d" % k: P(label=str(k), props=LED) for k in range(1, 5)},
    "TA_CULTURE_VULTURE": {
        "drive": P(unit="dB", default=5), "overdrive": P(props=LED),
        "dist_type": P(label="Dist Type", pos=["T", "P1", "P2", "MD1", "MD2", "MD3", "MD4", "MD5", "OV1", "OV2"]),
        "bias": P(default=3), "filter": P(pos=["Off", "7KHz", "4KHz"]), "level": P(label="Out Level", unit="dB", default=0),
        "outdamp": P(label="-20dB Damp")},
    "TA_FAIRCHILD670": {
        "vert_gain": P(label="L/Vert Gain", unit="dB", default=0), "vert_thresh": P(label="L/Vert Threshold", default=5),
        "vert_dc_thresh": P(label="L/Vert DC Threshold", default=5),
        "vert_mode": P(label="L/Vert Mode", lpos=[(str(k + 1), k) for k in range(6)], default=5),
        "lat_gain": P(label="R/Lat Gain", unit="dB", default=0), "lat_thresh": P(label="R/Lat Threshold", default=5),
        "lat_dc_thresh": P(label="R/Lat DC Threshold", default=5),
        "lat_mode": P(label="R/Lat Mode", lpos=[(str(k + 1), k) for k in range(6)], default=5),
        "parallel": P(label="Parallel Mix", unit="%", default=100), "level": P(unit="dB", default=0),
        "stereo": P(label="Stereo Mode", lpos=[("Stereo", 0), ("Lat-Vert", 1)], default=1)},
    "TA_1176": {
        "input": P(label="Input Gain", unit="dB", default=-18), "output": P(label="Output Level", unit="dB", default=0),
        "attack": P(default=4), "release": P(default=4), "ratio": P(pos=["4:1", "8:1", "12:1", "20:1", "All"]),
        "midside": P(label="Mid-Side"), "side-input": P(label="Side Input Gain", unit="dB", default=-18),
        "side-output": P(label="Side Output Level", unit="dB", default=0), "side-attack": P(label="Side Attack", default=4),
        "side-release": P(label="Side Release", default=4),
        "side-ratio": P(label="Side Ratio", pos=["4:1", "8:1", "12:1", "20:1", "All"]),
        "mix": P(label="mix", unit="%", default=100)},
    "TA_EQ84": {
        "input": P(label="Input Gain", unit="dB", default=0),
        "high-mute": P(label="High Mute", off="Off", on="On", default=1), "high-gain": P(label="High Gain", unit="dB", default=0),
        "high-freq": P(label="High Freq", lpos=[("10KHz", 0), ("12KHz", 0.5), ("16KHz", 1)]),
        "mid-mute": P(label="Mid Mute", off="Off", on="On", default=1), "mid-gain": P(label="Mid Gain", unit="dB", default=0),
        "mid-freq": P(label="Mid Freq", lpos=[("0.35KHz", 0), ("0.7KHz", 0.16667), ("1.6KHz", 0.33334),
                                              ("3.2KHz", 0.5), ("4.8KHz", 0.66667), ("7.26KHz", 0.83333), ("10KHz", 1)]),
        "mid-q": P(label="Mid Q", off="Low", on="High"),
        "low-mute": P(label="Low Mute", off="Off", on="On", default=1), "low-gain": P(label="Low Gain", unit="dB", default=0),
        "low-freq": P(label="Low Freq", lpos=[("35Hz", 0), ("60Hz", 0.333), ("110Hz", 0.667), ("220Hz", 1)]),
        "hpf-bypass": P(label="HPF Bypass", default=1),
        "hpf-freq": P(label="HPF Freq", lpos=[("45Hz", 0), ("70Hz", 0.333), ("160Hz", 0.667), ("360Hz", 1)]),
        "lpf-bypass": P(label="LPF Bypass", default=1),
        "lpf-freq": P(label="LPF Freq", lpos=[("6KHz", 0), ("8KHz", 0.25), ("10KHz", 0.5), ("14KHz", 0.75),
                                              ("18KHz", 1)])},
    "TA_SLKSCOMPRESSOR": {"threshold": P(unit="dB", default=-6), "ratio": P(unit="slks-ratio", default=2),
                          "attack": P(unit="Sec", default=0.001), "release": P(unit="Sec", default=0.4),
                          "makeup": P(unit="dB", default=0), "automku": P(label="Auto Makeup")},
    "TA_CEB3": {"effect": P(unit="%", default=50), "filter": P(label="Bass Cut", unit="%", default=50),
                "speed": P(unit="Hz", du=2, ds=0, dsync=0, pos=NOTES_16_DOWN), "depth": P(unit="%", default=50)},
    "TA_BASSAMP2": {"mid-low": P(label="Low Mid", default=5), "mid-high": P(label="High Mid", default=5)},
    "TA_BASSAMP3": dict({"drive": P(default=5), "color": P(default=5), "master": P(default=5)},
                        **{"band%d" % k: P(label="Band %d" % k, unit="dB", default=0) for k in range(7)}),
    "TA_LA2A": {"gain": P(default=20), "peak_red": P(label="Peak Reduction", default=0),
                "mode": P(lpos=[("Compress", 0), ("Limit", 1)], default=0), "sidechain": P(default=100),
                "parallel": P(default=100), "out_level": P(label="Out Level", unit="dB", default=0)},
    "TA_ALPHAOMEGA": {"drive": P(default=5), "blend": P(default=8), "growl": P(), "bite": P(),
                      "mod": P(label="Alpha-Omega", default=0), "bass": P(default=5), "mid": P(default=5),
                      "treble": P(default=5), "level": P(default=5)},
    "TA_LABSERIES5CLEAN": {"in": P(label="In", off="Low", on="Hi"), "bright": P(props=LED), "volume": P(default=8),
                           "bass": P(default=5), "mid": P(label="Midrange", default=5), "treble": P(default=5),
                           "compression": P(default=0), "compronoff": P(label="Compr On/Off"), "master": P(default=9)},
    "TA_LABSERIES5DIST": {"in": P(label="In", off="Low", on="Hi"), "bright": P(props=LED), "volume": P(default=5),
                          "bass": P(default=5), "mid": P(label="Midrange", default=5),
                          "midfreq": P(label="Frequency", default=800), "treble": P(default=5),
                          "multifilter": P(default=0), "compression": P(default=0),
                          "compronoff": P(label="Compr On/Off"), "master": P(default=5)},
}

# Entries whose bands and groups follow the parametric equaliser.
for _id, _ms in (("TA_HARBECK_EQ2", False), ("TA_HARBECK_EQ2_MS", True)):
    d = DETAILS[_id]
    bands = [("low", "Low", 100), ("mid1", "Mid1", 500), ("mid2", "Mid2", 1000), ("mid3", "Mid3", 2000),
             ("high", "High", 10000)]
    for key, lab, freq in bands:
        grp = "" if _ms else ("mid" if key.startswith("mid") else key)
        d[key + "_onoff"] = P(label=lab + " enable", default=1, props=LED, group=grp)
        d[key + "_solo"] = P(label=lab + " Solo", default=0, props=LED, group=grp)
        for prefix, plabel in ((("m_", "M "), ("s_", "S ")) if _ms else (("", ""),)):
            if key in ("low", "high"):
                d[prefix + key + "_mode"] = P(label=plabel + lab + " Mode", off="Peak", on="Shelf", props=RADIO,
                                              group=grp)
            d[prefix + key + "_gain"] = P(label=plabel + lab + " Gain", unit="dB", default=0, group=grp)
            d[prefix + key + "_freq"] = P(label=plabel + lab + " Freq", unit="Hz", default=freq, group=grp)
            d[prefix + key + "_q"] = P(label=plabel + lab + " Q", unit="Q", default=1, group=grp)
    d["level"] = P(label="Level", unit="dB", default=0, group="" if _ms else "level")

for _id in ("TA_HARBECK_COMPRMS",):
    d = DETAILS[_id] = {}
    for side, lab in (("mid", "Mid"), ("side", "Side")):
        d[side + "_threshold"] = P(label=lab + " Threshold", unit="dB", default=-30)
        d[side + "_attack"] = P(label=lab + " Attack Time", unit="Sec", default=0.01)
        d[side + "_release"] = P(label=lab + " Release Time", unit="Sec", default=1)
        d[side + "_ratio"] = P(label=lab + " Ratio", default=0)
        d[side + "_makeup"] = P(label=lab + " Makeup", unit="dB", default=0)
        d[side + "_sidechain"] = P(label=lab + " Sidechain", unit="Hz", default=110)
    d["parallel"] = P(label="Parallel Mix", unit="%", default=100)
    d["level"] = P(label="Level", unit="dB", default=0)

for _id, first in (("TA_MULTIBANDCOMPR", "drive"), ("TA_MULTIBANDCOMPRTHRESHOLD", "thresh")):
    d = DETAILS[_id] = {
        "freq0": P(label="Crossover 1", unit="Hz", default=120, group="xov"),
        "freq1": P(label="Crossover 2", unit="Hz", default=1000, group="xov"),
        "freq2": P(label="Crossover 3", unit="Hz", default=6000, group="xov"),
        "master_gain": P(label="Master Gain", unit="dB", default=0, group="xov"),
        "master_level": P(label="Master Level", unit="dB", default=0, group="xov"),
        "parallel": P(label="Parallel Mix", unit="%", default=100, group="xov"),
        "sidechain": P(label="Sidechain", unit="Hz", default=20, group="xov")}
    for b in range(4):
        g = "band%d" % (b + 1)
        d["solo%d" % (b + 1)] = P(label="Band %d Solo" % (b + 1), props=LED, group=g)
        d["%d%s" % (b, first)] = P(label="Band %d %s" % (b + 1, "Drive" if first == "drive" else "Threshold"),
                                   unit="dB", default=0, group=g)
        d["%dattack" % b] = P(label="Band %d Attack" % (b + 1), unit="Sec", default=0.01, group=g)
        d["%drelease" % b] = P(label="Band %d Release" % (b + 1), unit="Sec", default=0.2, group=g)
        d["%dratio" % b] = P(label="Band %d Ratio" % (b + 1), default=2, group=g)
        d["%dLevel" % b] = P(label="Band %d Level" % (b + 1), unit="dB", default=0, group=g)

for _id, channel in (("TA_MESA_50CAL_CLEAN", 0), ("TA_MESA_50CAL_LEAD", 1)):
    DETAILS[_id] = {"model": P(default=7), "channel": P(default=channel),
                    **{"band%d" % k: P(label=lab, unit="dB", default=0) for k, lab in
                       enumerate(["EQ 80", "EQ 240", "EQ 750", "EQ 2200", "EQ 6600"])},
                    "level": P(unit="dB", default=0)}
for _id, model in (("TA_MSUPERBASS", 37), ("TA_MSUPERLEAD", 38)):
    DETAILS[_id] = {"model": P(default=model), "input": P(label="Input", off="Low", on="High"),
                    "master": P(default=7)}

# The global strip and the output strip.
G = DETAILS["TA_GLOBAL"] = {
    "in_lev": P(label="IN Level", unit="dB", default=0),
    "sidechain_on": P(label="Sidechain", off="Disabled", on="Enabled", default=0),
    "sidechain_mix": P(label="Sidechain Mix", unit="%", default=0),
}
for ch, prefix in (("in", "IN"), ("aux1", "AUX1"), ("aux2", "AUX2")):
    G["ch,%s,mute" % ch] = P(label=prefix + " Mute", off="", on="Muted")
    G["ch,%s,solo" % ch] = P(label=prefix + " Solo", off="Off", on="On")
    G["ch,%s,volume" % ch] = P(label=prefix + " Volume", unit="dB", default=0)
    G["ch,%s,pan" % ch] = P(label=prefix + " Pan", unit="", default=0)
    G["ch,%s,phase" % ch] = P(label=prefix + " Phase", off="Normal", on="Inverted")
SPLITS = [("Top", 0), ("After 1st", 1), ("After 2nd", 2), ("After 3rd", 3), ("After 4th", 4), ("After 5th", 5),
          ("Bottom", 1000)]
for send, lab in (("in_aux1", "IN level to AUX1"), ("in_aux2", "IN level to AUX2"), ("aux1_aux2", "AUX1 level to AUX2")):
    G["auxsend,%s,level" % send] = P(label=lab, unit="dB", default=-1000)
    G["auxsend,%s,split" % send] = P(label=lab.replace(" level to ", " to ") + " split point", lpos=SPLITS, default=6)
for k in range(4):
    G["lfo,%d,waveform" % k] = P(label="LFO%d Waveform" % (k + 1), pos=["Sine", "Square", "Tri", "Saw"], default=0)
    G["lfo,%d,speed" % k] = P(label="LFO%d Speed" % (k + 1), unit="Hz", du=1, ds=0, dsync=0, pos=NOTES_19)
    G["lfo,%d,depth" % k] = P(label="LFO%d Depth" % (k + 1), unit="%", default=25)
    G["lfo,%d,param" % k] = P(label="LFO%d Parameter" % (k + 1), default="")

DETAILS["TA_OUTPUT"] = {
    "ch,out,volume": P(label="OUT Volume", unit="dB", default=0),
    "ch,out,pan": P(label="OUT Pan", unit="", default=0),
    "ch,out,bypass": P(label="OUT Bypass", off="Off", on="Bypassed", default=0, props=LED)}

HIDDEN = {"TA_GLOBAL", "TA_OUTPUT"}


# ---------------------------------------------------------------------------------------
# Choices from the parameter's name where an entry leaves them open

def title(name):
    words = re.split(r"[_\-]+", name)
    return " ".join(w[:1].upper() + w[1:] for w in words if w)


def guess_continuous(name):
    n = name.lower()
    if re.search(r"freq|cutoff|center|cut$", n):
        return "Hz", 1000
    if n in ("speed", "rate") or n.endswith("speed"):
        return "Hz", 1
    if re.search(r"gain|level|volume|makeup|thresh|ceiling|input|output|trim", n):
        return "dB", 0
    if re.search(r"attack", n):
        return "Sec", 0.01
    if re.search(r"release|decay|hold", n):
        return "Sec", 0.2
    if re.search(r"predelay|time|delay", n):
        return "s", 0.5
    if re.search(r"mix|wet|dry|depth|intensity|regen|parallel|amount|blend|width|diffusion|feedback|smooth", n):
        return "%", 50
    if n.endswith("_q") or n == "q":
        return "Q", 1
    if "ratio" in n:
        return "x", 4
    if n == "pan" or n.endswith("pan"):
        return "", 0
    return "", 5


def raw_default(kind):
    if kind == "impulse8192":
        return base64.b64encode(struct.pack("<f", 1.0) + bytes(8188)).decode()
    if kind == "emptystream484":
        # A stream header (mono, no samples, level 1) and room the encoder would fill.
        return base64.b64encode(struct.pack("<IIf", 1, 0, 1.0) + bytes(484 - 12)).decode()
    if kind == "profiles":
        return base64.b64encode(struct.pack("<ff", 44100.0, 44100.0) + struct.pack("<f", 1.0) * 8194).decode()
    return ""


# ---------------------------------------------------------------------------------------

LINE = re.compile(r'^- (\S+) "(.*)" \((\d+)(?:; groups ([^)]*))?\): (.*)\.$')


def parse_entries():
    out = []
    for line in ENTRIES.strip().splitlines():
        m = LINE.match(line.strip())
        if not m:
            raise SystemExit("cannot read entry line: " + line)
        eid, label, count, groups, params = m.groups()
        plist = []
        for item in params.split("; "):
            parts = item.split(" ")
            name, kw = parts[0], parts[1]
            idx = parts[2] if len(parts) > 2 else None
            plist.append((name, kw, idx))
        if len(plist) != int(count):
            raise SystemExit("%s: %d parameters, expected %s" % (eid, len(plist), count))
        out.append((eid, label, [g.strip() for g in groups.split(",")] if groups else [], plist))
    return out


def fmt_num(v):
    if isinstance(v, bool):
        return "1" if v else "0"
    if isinstance(v, int):
        return str(v)
    s = repr(float(v))
    return s[:-2] if s.endswith(".0") else s


def default_group(name, groups):
    if not groups:
        return ""
    for g in groups:
        if name.startswith(g) or name.endswith("_" + g):
            return g
    m = re.match(r"^(\d)", name)
    if m and "band%d" % (int(m.group(1)) + 1) in groups:
        return "band%d" % (int(m.group(1)) + 1)
    return groups[0]


def param_xml(eid, name, kw, idx, groups):
    d = DETAILS.get(eid, {}).get(name, {})
    keyword = KEYWORDS[kw]
    attrs = [("type", keyword), ("name", name), ("label", d.get("label", title(name) if name != "power" else "Power"))]
    if kw == "es":
        u, s, sync = idx.split("/")
    elif idx is not None:
        attrs.append(("engine_index", idx))
    group = d.get("group", "" if name == "power" else default_group(name, groups))
    if group:
        attrs.append(("group", group))
    if d.get("volatile"):
        attrs.append(("volatile", "1"))
    children = []
    if name == "power":
        attrs += [("off_display", "Off"), ("on_display", "On"), ("default", "1")]
    elif kw in ("eb", "b"):
        attrs += [("off_display", d.get("off", "Off")), ("on_display", d.get("on", "On")),
                  ("default", fmt_num(d.get("default", 0)))]
    elif kw in ("ec", "f"):
        gu, gd = guess_continuous(name)
        attrs += [("unit", d.get("unit", gu)), ("default", fmt_num(d.get("default", gd)))]
    elif kw == "c":
        attrs.append(("default", fmt_num(d.get("default", 0))))
    elif kw in ("ed", "el", "l"):
        if "lpos" in d:
            children = [(lab, val) for lab, val in d["lpos"]]
        else:
            children = [(lab, None) for lab in d.get("pos", ["Off", "On"])]
        attrs.append(("default", fmt_num(d.get("default", 0))))
        if kw != "ed" and "lpos" not in d:
            children = [(lab, i) for i, (lab, _) in enumerate(children)]
    elif kw == "es":
        attrs += [("unit", d.get("unit", "Hz")), ("engine_unsynced", u), ("default_unsynced", fmt_num(d.get("du", 1))),
                  ("engine_synced", s), ("default_synced", fmt_num(d.get("ds", 0))), ("engine_sync", sync),
                  ("default_sync", fmt_num(d.get("dsync", 0)))]
        children = [(lab, None) for lab in d.get("pos", NOTES_19)]
    elif kw == "er":
        attrs += [("hash", d.get("hash", "none")), ("default", raw_default(d.get("raw", "empty")))]
    elif kw == "s":
        attrs.append(("default", d.get("default", "")))
    for k, v in sorted(d.get("props", {}).items()):
        attrs.append((k, v))
    head = "    <param " + " ".join("%s=%s" % (k, quoteattr(str(v))) for k, v in attrs)
    if not children:
        return head + "/>"
    lines = [head + ">"]
    for lab, val in children:
        if val is None:
            lines.append("      <position label=%s/>" % quoteattr(lab))
        else:
            lines.append("      <position label=%s user_value=%s/>" % (quoteattr(lab), quoteattr(fmt_num(val))))
    lines.append("    </param>")
    return "\n".join(lines)


def main():
    entries = parse_entries()
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<catalog>"]
    for name, label in CATEGORIES:
        out.append("  <category name=%s label=%s/>" % (quoteattr(name), quoteattr(label)))
    out.append("  <!-- A console emulator entry is kept out of the catalog:")
    out.append('  <entry id="TA_CONSOLE" label="Console" category="Harmonic" processing_weight="2"/>')
    out.append("  -->")
    known = {eid: {name for name, _, _ in params} for eid, _, _, params in entries}
    if set(WEIGHTS) - set(known):
        raise SystemExit("weights for unknown entries %s" % sorted(set(WEIGHTS) - set(known)))
    for eid, details in DETAILS.items():
        unknown = set(details) - known.get(eid, set())
        if unknown:
            raise SystemExit("%s: details for unknown parameters %s" % (eid, sorted(unknown)))
    for eid, label, groups, params in entries:
        for name, _, _ in params:
            g = DETAILS.get(eid, {}).get(name, {}).get("group", "")
            if g and g not in groups:
                raise SystemExit("%s.%s: group %s is not declared" % (eid, name, g))
        attrs = [("id", eid), ("label", label)]
        if eid in CATEGORY_OF:
            attrs.append(("category", CATEGORY_OF[eid]))
        if eid in HIDDEN:
            attrs.append(("hidden", "1"))
        attrs.append(("processing_weight", "0" if eid in HIDDEN or eid == "TA_DUMMY" else WEIGHTS.get(eid, "1")))
        if eid in COMPRESSION_CURVE:
            attrs.append(("_graph", "compression-curve"))
        out.append("  <entry " + " ".join("%s=%s" % (k, quoteattr(v)) for k, v in attrs) + ">")
        labels = dict(GROUP_LABELS, **ENTRY_GROUP_LABELS.get(eid, {}))
        for g in groups:
            out.append("    <paramgroup name=%s label=%s/>" % (quoteattr(g), quoteattr(labels.get(g, title(g)))))
        for name, kw, idx in params:
            out.append(param_xml(eid, name, kw, idx, groups))
        out.append("  </entry>")
    out.append("</catalog>")
    text = "\n".join(out) + "\n"
    if "--check" in sys.argv:
        with open(OUT, encoding="utf-8") as f:
            if f.read() != text:
                raise SystemExit("catalog.xml differs from what make_catalog.py writes; run it and commit the result")
        print("catalog.xml is up to date")
        return
    with open(OUT, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print("wrote %s (%d bytes, %d entries)" % (os.path.normpath(OUT), len(text.encode()), len(entries)))


if __name__ == "__main__":
    main()
