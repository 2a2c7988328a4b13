#!/usr/bin/env python3
"""Writes the embedded effect catalog (model/catalog/catalog.xml).

The entry list (ids, labels, parameter names, kinds and engine indices) is in
entries.py; labels, positions and properties come from the tables below. Each
parameter's unit and default come from its effect's descriptor row in the effect
registry (engine/effect_registry.cpp), which the program velmor_effect_rows prints;
the tables below give a unit or a default only where an entry shows another one.
Run from anywhere, after building velmor_effect_rows:

    python3 tools/catalog/make_catalog.py --rows-from build/tools/catalog/velmor_effect_rows
    python3 tools/catalog/make_catalog.py --rows-from ... --check  # fails when the file is out of date

(the build's target velmor_catalog_xml does the first). The output is committed; the
build embeds it.
"""

import base64
import os
import re
import struct
import subprocess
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
# syncables du (unsynced default), ds (synced default), dsync (sync default). A unit or
# default here is one the entry shows instead of its descriptor row's: a second entry of
# a shared table, a constant, or a value the catalog keeps although the row clamps it.
DETAILS = {
    "TA_HARBECK_EQ2": {},  # filled below
    "TA_HARBECK_EQ2_MS": {},
    "TA_HARBECK_LPFHPF": {
        "lpf_onoff": P(label="LPF enable", props=LED), "hpf_onoff": P(label="HPF enable", props=LED),
        "lpf_solo": P(label="LPF Solo", props=LED), "hpf_solo": P(label="HPF Solo", props=LED),
        "lpf_freq": P(label="LPF Freq"), "lpf_order": P(label="LPF Order", pos=ORDERS),
        "hpf_freq": P(label="HPF Freq"), "hpf_order": P(label="HPF Order", pos=ORDERS)},
    "TA_HARBECK_LPFHPF_MS": {
        "lpf_onoff": P(label="LPF enable", props=LED), "hpf_onoff": P(label="HPF enable", props=LED),
        "lpf_solo": P(label="LPF Solo", props=LED), "hpf_solo": P(label="HPF Solo", props=LED),
        "lpf_freq_mid": P(label="Mid LPF Freq", group="mid"),
        "lpf_order_mid": P(label="Mid LPF Order", pos=ORDERS, group="mid"),
        "hpf_freq_mid": P(label="Mid HPF Freq", group="mid"),
        "hpf_order_mid": P(label="Mid HPF Order", pos=ORDERS, group="mid"),
        "lpf_freq_side": P(label="Side LPF Freq", group="side"),
        "lpf_order_side": P(label="Side LPF Order", pos=ORDERS, group="side"),
        "hpf_freq_side": P(label="Side HPF Freq", group="side"),
        "hpf_order_side": P(label="Side HPF Order", pos=ORDERS, group="side")},
    "TA_HARBECK_COMPR": {
        "threshold": P(label="Threshold"), "attack": P(label="Attack Time"),
        "release": P(label="Release Time"), "ratio": P(label="Ratio", default=0),
        "makeup": P(label="Makeup"), "sidechain": P(label="Sidechain"),
        "parallel": P(label="Parallel Mix"), "level": P(label="Level")},
    "TA_HARBECK_LIMITER": {
        "ceiling": P(label="Out Ceiling"), "threshold": P(label="Threshold"),
        "release": P(label="Release"), "auto_eq": P(label="Auto Eq"),
        "level": P(label="Level", unit="dB")},
    "TA_HARBECK_LIMITERMS": {
        "ceiling": P(label="Out Ceiling"),
        "mid_threshold": P(label="Mid Threshold"),
        "mid_release": P(label="Mid Release"), "mid_auto_eq": P(label="Mid Auto Eq"),
        "side_threshold": P(label="Side Threshold"),
        "side_release": P(label="Side Release"), "side_auto_eq": P(label="Side Auto Eq"),
        "level": P(label="Level", unit="dB")},
    "TA_DOLBY361": {"vocal_mod": P(default=0)},
    "TA_DOLBY361MOD": {"compression": P(default=50), "vocal_mod": P(default=1)},
    "TA_BIT_CRUSH": {"bit": P(label="Bits", pos=["2", "4", "8", "12", "16", "24", "full"]),
                     "antialias": P(label="Antialias")},
    "TA_BIT_CRUSH2": {"bit": P(label="Bits", lpos=[("2", 2), ("4", 4), ("8", 8), ("12", 12), ("16", 16), ("24", 24),
                                                   ("full", 32)], default=1), "antialias": P(label="Antialias")},
    "TA_TRANSIENT_DESIGNER": {"version": P(label="Version", off="Old", on="New")},
    "TA_FREQ_GATE": {
        "gate_thresh": P(label="Gate Threshold"),
        "exp_thresh": P(label="Expander Threshold"),
        "attack": P(unit="s"), "hold": P(unit="s"), "low_cut": P(label="Low Cut"),
        "high_cut": P(label="High Cut")},
    "TA_HARBECK_TAPESIM": {"speed": P(unit="inch/sec"),
                           "wow": P(label="Wow/flutt"), "level": P(unit="dB")},
    "TA_HARBECK_CHORUS": {"depth": P(unit="%"),
                          "level": P(unit="%"), "stereo": P(unit="%")},
    "TA_REVINVERSE": {
        "time": P(unit="s", group="gen"),
        "time-synced": P(label="Time BPM Sync", props=RADIO, group="gen"),
        "time-bpm": P(label="Time BPM", group="gen",
                      pos=["1/16t", "1/16", "1/16d", "1/8t", "1/8", "1/8d", "1/4t", "1/4", "1/4d", "1/2t", "1/2",
                           "1/2d"]),
        "diffusion": P(group="gen"), "high": P(group="col"),
        "predelay": P(unit="s", group="gen"), "predelay-synced": P(label="Predelay BPM Sync", group="gen"),
        "predelay-bpm": P(label="Predelay BPM", group="gen",
                          pos=["1/32", "1/32d", "1/16", "1/16d", "1/8", "1/8d", "1/4", "1/4d", "1/2"]),
        "low": P(group="col"), "wet": P(group="gen"),
        "level": P(group="gen")},
    "TA_REVHALL": {"time": P(unit="s"), "high": P(group="col"),
                   "predelay": P(unit="s")},
    "TA_REVROOM": {"time": P(unit="s"),
                   "damping": P(default=1, group="col"), "predelay": P(unit="s")},
    "TA_REVPLATE": {"time": P(unit="s"), "colour": P(group="col"),
                    "predelay": P(unit="s"), "wet": P(unit="%")},
    "TA_REVSPRING": {"time": P(unit="s"), "bright": P(group="col"),
                     "tension": P(unit="x", group="col"),
                     "dry": P(unit="%"), "predelay": P(unit="s"),
                     "level": P(label="Output Level")},
    "TA_AMSRMX16NONLIN": {"dry": P(group="master"), "wet": P(group="master"),
                          "decay": P(group="rev"), "predelay": P(unit="s", group="rev"),
                          "high": P(group="rev"), "level": P(group="master")},
    "TA_ECHOTAPE": {
        "time": P(label="Time", unit="s", pos=NOTES_16_UP, group=""),
        "regen": P(group="time"),
        "spread": P(unit="s", group="time",
                    pos=["1/64", "1/32t", "1/32", "1/32d", "1/16t", "1/16", "1/16d", "1/8t", "1/8", "1/8d", "1/4t",
                         "1/4"]),
        "wow-flut": P(label="Wow/Flut", group="tape"),
        "dist": P(label="Dist", group="tape"),
        "mix": P(label="Effect Lev", group=""), "dry": P(label="Dry Lev", group=""),
        "level": P(label="Output Level", group=""),
        "stereo_flip": P(label="Stereo", off="Normal", on="Flip", props=RADIO, group=""),
        "reverse": P(label="Reverse", off="Normal", on="Reverse", props=RADIO, group="")},
    "TA_ECHOFILTER": {
        "time": P(label="Time", unit="s", pos=NOTES_16_UP, group=""),
        "regen": P(group="time"), "speed": P(group="lfo"),
        "center": P(group="lfo"), "depth": P(group="lfo"),
        "mix": P(label="Dly Lev", group=""), "level": P(group=""),
        "dry": P(label="Dry Lev", group=""),
        "stereo_flip": P(label="Stereo", off="Normal", on="Flip", props=RADIO, group=""),
        "reverse": P(label="Reverse", off="Normal", on="Reverse", props=RADIO, group="")},
    "TA_AMSRMX16ECHO": {
        "dry": P(group="master"), "wet": P(group="master"),
        "delay_l": P(label="Delay Left", unit="s", group="del"),
        "dell-synced": P(label="DelayL BPM Sync", group="del"),
        "dell-bpm": P(label="DelayL BPM", pos=NOTES_16_UP, group="del"),
        "regen_l": P(label="Regen Left", group="del"),
        "delay_r": P(label="Delay Right", unit="s", group="del"),
        "delr-synced": P(label="DelayR BPM Sync", group="del"),
        "delr-bpm": P(label="DelayR BPM", pos=NOTES_16_UP, group="del"),
        "regen_r": P(label="Regen Right", group="del"),
        "reverse": P(off="Normal", on="Reverse", group="del"), "low": P(group="eq"),
        "high": P(group="eq"), "level": P(unit="dB", group="master")},
    "TA_DIST": {"version": P(off="Old", on="Tube Screamer")},
    "TA_GUITAR_AMP": {
        "model": P(label="Model", pos=["Fender Twin", "JCM900", "Dual Rectifier", "AC30", "Peavey 5150",
                                                   "JMP 2203", "JCM800 2210 Clean", "JCM800 2210 Dist", "JTM45"])},
    "TA_SVT_CL": {"ultra_lo": P(label="Ultra Lo"), "ultra_hi": P(label="Ultra Hi"),
                  "mid_freq": P(label="Mid Freq", default=5)},
    "TA_VB2": {"speed": P(pos=NOTES_16_DOWN)},
    "TA_AUTOWAH": {
        "filter": P(group="filter"),
        "speed": P(pos=NOTES_19, group="lfo"),
        "depth": P(group="lfo"), "sensitivity": P(group="env"),
        "release": P(group="env"),
        "mode": P(pos=["LPF", "BPF", "HPF"], group="filter"),
        "polar": P(label="Polarity", pos=["+", "-"], group="env"),
        "level": P(group="")},
    "TA_BASS8X10": {"x_pos": P(label="Xpos", off="In axis", on="Off Axis"),
                    "z_pos": P(label="Zpos", off="Near", on="Far"),
                    "tweeter": P(label="Tweeter")},
    "TA_BASS1x15": {"x_pos": P(label="Xpos", off="In axis", on="Off Axis"),
                    "z_pos": P(label="Zpos", off="Near", on="Far"),
                    "tweeter": P(label="Tweeter")},
    "TA_DEESSER": {"mode": P(pos=["Wideband", "Split-band"]),
                   "freq": P(label="Frequency"),
                   "sidechain": P(label="Side Chain", pos=["HPF", "BPF"]), "solo": P(label="Solo")},
    "TA_LESLIE": {"speed": P(pos=["Stop", "Slow", "Fast"]), "lo-hi": P(label="Lo/Hi Balance", unit="%"),
                  "version": P(label="Mono Version", off="Old", on="New")},
    "TA_LESLIE2": {"speed": P(pos=["Stop", "Slow", "Fast"]),
                   "lo-hi": P(label="Lo/Hi Balance", unit="%", default=-20), "bass-slow": P(label="Bass Slow Speed"),
                   "bass-fast": P(label="Bass Fast Speed"),
                   "horn-slow": P(label="Horn Slow Speed"),
                   "horn-fast": P(label="Horn Fast Speed")},
    "TA_OCTAVER2": {"oct1": P(label="Octave-1"),
                    "oct2": P(label="Octave-2")},
    "TA_FLANGER": {"rate": P(pos=NOTES_19),
                   "color": P(unit="%")},
    "TA_TREMOLO": {"mode": P(lpos=[("Opto", 0), ("VCA", 1)], default=0),
                   "rate": P(pos=NOTES_16_DOWN), "panning": P(props=LED)},
    "TA_MASTERLIMITER": {"attack": P(unit="mS"), "Level": P(group="out")},
    "TA_MASTERLIMITERTHRESHOLD": {"attack": P(unit="mS"), "Level": P(group="out")},
    "TA_HREXCITER": {"tune": P(unit="Hz", default=0.5), "harmonics": P(unit="%"),
                     "threshold": P(unit="dB"), "mix": P(unit="dB")},
    "TA_ADASTD1": {
        "mixa": P(label="MixA", unit="%", group="mix"), "mixb": P(label="MixB", unit="%", group="mix"),
        "level": P(group="mix"), "reg_on": P(label="Regen On/Off", group="reg"),
        "regen": P(group="reg"), "reg_col": P(label="Regen Colour", group="reg"),
        "reg_tap": P(label="Regen Tap", pos=["1", "3", "6"], group="reg"),
        **{"reg%d" % k: P(label="Tap %d Assign" % k, pos=["Left", "Right", "Off"], group="reg") for k in range(1, 7)},
        "del_fix": P(label="Delay Fixed", unit="x", group="mod"),
        "del_mix": P(label="Delay CV Mix", unit="%", group="mod"),
        "del_sweep": P(label="Delay Sweep", unit="Hz", group="mod"),
        "del_mod": P(label="Delay Mod", unit="%", group="mod")},
    "TA_TCPRE": {"model": P(pos=["Orvand Pre", "Kelbin Pre", "Original Pre"]),
                 "pre_gain": P(label="Gain Trim")},
    "TA_HRFILTER": {
        "center_freq": P(label="Center Freq", group="fil"),
        "resonance": P(group="fil"),
        "poles": P(pos=["6dB/oct", "12dB/oct", "18dB/oct", "24dB/oct"], group="fil"),
        "mode": P(pos=["LPF", "HPF", "BPF", "BRF"], group="fil"),
        "flavour": P(off="Digital", on="Analog", group="fil"),
        "modulation_source": P(label="Modulation Source", group="fil",
                               pos=["None", "LFO", "Envelope", "Sequence", "Synced LFO", "Synced Sequence"]),
        "modulation_mnt": P(label="Modulation Amount", group="fil"),
        "polarity": P(off="+", on="-", group="fil"), "level": P(label="Out Level", group="fil"),
        "lfo_speed": P(label="LFO Speed", group="lfo"),
        "lfo_waveform": P(label="LFO Waveform", pos=["Triangle", "Square", "Sawtooth", "Sine", "Random"], group="lfo"),
        "lfo_sync_soeed": P(label="LFO Sync Speed", pos=NOTES_19, group="lfo"),
        "env_release": P(label="Envelope Release", group="env"),
        "sequence": P(pos=["Sequence %d" % k for k in range(1, 11)], group="seq"),
        "sequence_speed": P(label="Sequence Speed", group="seq"),
        "sequence_sync_speed": P(label="Sequence Sync Speed", pos=NOTES_19, group="seq")},
    "TA_CABIR": {"ir": P(label="IR", hash="MD5", raw="impulse8192", group="ir"),
                 "level": P(group="lev")},
    "TA_REVIR": {"ir": P(label="IR", hash="MD5", raw="emptystream484", group="ir"),
                 "length": P(group="ir"), "mix": P(group="lev"),
                 "level": P(group="lev"), "predelay": P(unit="s", group="ir")},
    "TA_SRSWOW": {"bass_mode": P(label="Bass Mode", pos=["Normal", "Small Speaker"], group="bass"),
                  "tru_bass": P(label="TruBass", group="bass"),
                  "wow": P(group="wow"), "level": P(group="wow")},
    "TA_LIMITER143": {"sensitivity": P(unit="%"), "attack": P(unit="%"),
                      "release": P(unit="%"),
                      "stereo-lnk": P(label="Stereo Link")},
    "TA_POG2": {"dry": P(group="pitch"), "m2octave": P(label="-2 Octave", group="pitch"),
                "m1octave": P(label="-1 Octave", group="pitch"),
                "p1octave": P(label="+1 Octave", group="pitch"),
                "p2octave": P(label="+2 Octave", group="pitch"),
                "attack": P(default=0, group="effect"), "cutoff": P(unit="Hz", group="effect"),
                "q": P(label="Q", group="effect"), "detune": P(group="effect"),
                "dry_in_atk": P(label="Dry Into Atk", off="No", on="Yes", props={"_togglebutton": "1"}, group="effect")},
    "TA_HR_MATCHINGEQ": {
        "profile_a": P(label="Original", off="Start", on="Stop", volatile=True, props={"_togglebutton": "1"}, group="display"),
        "profile_b": P(label="Copy", off="Start", on="Stop", volatile=True, props={"_togglebutton": "1"}, group="display"),
        "amount": P(group="display"), "smooth": P(group="display"),
        "mode": P(label="Mode", default=1, group="internal"),
        "profiles": P(hash="none", raw="profiles", group="internal")},
    "TA_SAMPLE_PLAYER": {
        "waveform": P(pos=["Sine", "Triangle", "Saw", "Square"]),
        "sample": P(hash="none", raw="empty"), "sample_loops": P(label="Sample Loops", hash="none", raw="empty"),
        "sample_name": P(label="Sample Name", default=""),
        "midinote": P(label="MIDI Note", pos=["C%d" % (o - 1) if n == 0 else "%s%d" % (
            ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"][n], o - 1)
            for o in range(8) for n in range(12)]),
        "detune": P(label="Synth Detune"), "triggr_onoff": P(label="Mode", pos=["Off", "Trigger", "Gate"]),
        "random": P(label="Random"), "on_thresh": P(label="Note On Threshold", unit="dB"),
        "off_thresh": P(label="Note Off Threshold", unit="dB"),
        "polarity": P(label="Trigger Polarity", off="+", on="-"), "attack": P(unit="s"),
        "decay": P(unit="s"), "sustain": P(unit="dB"), "release": P(unit="s"),
        "level": P(label="Sample Level", unit="dB"), "mix": P(unit="%")},
    "TA_DIMENSIOND": {"p%d" % k: P(label=str(k), props=LED) for k in range(1, 5)},
    "TA_CULTURE_VULTURE": {
        "overdrive": P(props=LED),
        "dist_type": P(label="Dist Type", pos=["T", "P1", "P2", "MD1", "MD2", "MD3", "MD4", "MD5", "OV1", "OV2"]),
            "filter": P(pos=["Off", "7KHz", "4KHz"]), "level": P(label="Out Level"),
        "outdamp": P(label="-20dB Damp")},
    "TA_FAIRCHILD670": {
        "vert_gain": P(label="L/Vert Gain"), "vert_thresh": P(label="L/Vert Threshold"),
        "vert_dc_thresh": P(label="L/Vert DC Threshold"),
        "vert_mode": P(label="L/Vert Mode", lpos=[(str(k + 1), k) for k in range(6)], default=5),
        "lat_gain": P(label="R/Lat Gain"), "lat_thresh": P(label="R/Lat Threshold"),
        "lat_dc_thresh": P(label="R/Lat DC Threshold"),
        "lat_mode": P(label="R/Lat Mode", lpos=[(str(k + 1), k) for k in range(6)], default=5),
        "parallel": P(label="Parallel Mix"), "level": P(unit="dB"),
        "stereo": P(label="Stereo Mode", lpos=[("Stereo", 0), ("Lat-Vert", 1)], default=1)},
    "TA_1176": {
        "input": P(label="Input Gain"), "output": P(label="Output Level"),
            "ratio": P(pos=["4:1", "8:1", "12:1", "20:1", "All"]),
        "midside": P(label="Mid-Side"), "side-input": P(label="Side Input Gain"),
        "side-output": P(label="Side Output Level"), "side-attack": P(label="Side Attack"),
        "side-release": P(label="Side Release"),
        "side-ratio": P(label="Side Ratio", pos=["4:1", "8:1", "12:1", "20:1", "All"]),
        "mix": P(label="mix")},
    "TA_EQ84": {
        "input": P(label="Input Gain"),
        "high-mute": P(label="High Mute", off="Off", on="On"), "high-gain": P(label="High Gain"),
        "high-freq": P(label="High Freq", lpos=[("10KHz", 0), ("12KHz", 0.5), ("16KHz", 1)]),
        "mid-mute": P(label="Mid Mute", off="Off", on="On"), "mid-gain": P(label="Mid Gain"),
        "mid-freq": P(label="Mid Freq", lpos=[("0.35KHz", 0), ("0.7KHz", 0.16667), ("1.6KHz", 0.33334),
                                              ("3.2KHz", 0.5), ("4.8KHz", 0.66667), ("7.26KHz", 0.83333), ("10KHz", 1)]),
        "mid-q": P(label="Mid Q", off="Low", on="High"),
        "low-mute": P(label="Low Mute", off="Off", on="On"), "low-gain": P(label="Low Gain"),
        "low-freq": P(label="Low Freq", lpos=[("35Hz", 0), ("60Hz", 0.333), ("110Hz", 0.667), ("220Hz", 1)]),
        "hpf-bypass": P(label="HPF Bypass"),
        "hpf-freq": P(label="HPF Freq", lpos=[("45Hz", 0), ("70Hz", 0.333), ("160Hz", 0.667), ("360Hz", 1)]),
        "lpf-bypass": P(label="LPF Bypass"),
        "lpf-freq": P(label="LPF Freq", lpos=[("6KHz", 0), ("8KHz", 0.25), ("10KHz", 0.5), ("14KHz", 0.75),
                                              ("18KHz", 1)])},
    "TA_SLKSCOMPRESSOR": {"ratio": P(unit="slks-ratio"),
                          "attack": P(unit="Sec"), "release": P(unit="Sec"), "automku": P(label="Auto Makeup")},
    "TA_CEB3": {"filter": P(label="Bass Cut"),
                "speed": P(pos=NOTES_16_DOWN)},
    "TA_BASSAMP2": {"blend": P(default=50), "mid-low": P(label="Low Mid"), "mid-high": P(label="High Mid")},
    "TA_BASSAMP3": {"band%d" % k: P(label="Band %d" % k, unit="dB") for k in range(7)},
    "TA_LA2A": {"peak_red": P(label="Peak Reduction"),
                "mode": P(lpos=[("Compress", 0), ("Limit", 1)], default=0), "out_level": P(label="Out Level")},
    "TA_ALPHAOMEGA": {"mod": P(label="Alpha-Omega")},
    "TA_TWEED_DELUXE": {"level": P(unit="dB")},
    "TA_LABSERIES5CLEAN": {"in": P(label="In", off="Low", on="Hi"), "bright": P(props=LED),
                           "mid": P(label="Midrange"), "compronoff": P(label="Compr On/Off")},
    "TA_LABSERIES5DIST": {"in": P(label="In", off="Low", on="Hi"), "bright": P(props=LED), "volume": P(default=5),
                          "mid": P(label="Midrange"),
                          "midfreq": P(label="Frequency", unit="Hz"),
                          "compronoff": P(label="Compr On/Off"), "master": P(default=5)},
}

# Entries whose bands and groups follow the parametric equaliser.
for _id, _ms in (("TA_HARBECK_EQ2", False), ("TA_HARBECK_EQ2_MS", True)):
    d = DETAILS[_id]
    for key, lab in (("low", "Low"), ("mid1", "Mid1"), ("mid2", "Mid2"), ("mid3", "Mid3"), ("high", "High")):
        grp = "" if _ms else ("mid" if key.startswith("mid") else key)
        d[key + "_onoff"] = P(label=lab + " enable", props=LED, group=grp)
        d[key + "_solo"] = P(label=lab + " Solo", props=LED, group=grp)
        for prefix, plabel in ((("m_", "M "), ("s_", "S ")) if _ms else (("", ""),)):
            if key in ("low", "high"):
                d[prefix + key + "_mode"] = P(label=plabel + lab + " Mode", off="Peak", on="Shelf", props=RADIO,
                                              group=grp)
            d[prefix + key + "_gain"] = P(label=plabel + lab + " Gain", group=grp)
            d[prefix + key + "_freq"] = P(label=plabel + lab + " Freq", group=grp)
            d[prefix + key + "_q"] = P(label=plabel + lab + " Q", group=grp)
    d["level"] = P(label="Level", group="" if _ms else "level")

for _id in ("TA_HARBECK_COMPRMS",):
    d = DETAILS[_id] = {}
    for side, lab in (("mid", "Mid"), ("side", "Side")):
        d[side + "_threshold"] = P(label=lab + " Threshold")
        d[side + "_attack"] = P(label=lab + " Attack Time")
        d[side + "_release"] = P(label=lab + " Release Time")
        d[side + "_ratio"] = P(label=lab + " Ratio", default=0)
        d[side + "_makeup"] = P(label=lab + " Makeup")
        d[side + "_sidechain"] = P(label=lab + " Sidechain", unit="Hz")
    d["parallel"] = P(label="Parallel Mix")
    d["level"] = P(label="Level")

for _id, first in (("TA_MULTIBANDCOMPR", "drive"), ("TA_MULTIBANDCOMPRTHRESHOLD", "thresh")):
    d = DETAILS[_id] = {
        "freq0": P(label="Crossover 1", group="xov"), "freq1": P(label="Crossover 2", group="xov"),
        "freq2": P(label="Crossover 3", group="xov"), "master_gain": P(label="Master Gain", group="xov"),
        "master_level": P(label="Master Level", group="xov"), "parallel": P(label="Parallel Mix", group="xov"),
        "sidechain": P(label="Sidechain", group="xov")}
    for b in range(4):
        g = "band%d" % (b + 1)
        d["solo%d" % (b + 1)] = P(label="Band %d Solo" % (b + 1), props=LED, group=g)
        d["%d%s" % (b, first)] = P(label="Band %d %s" % (b + 1, "Drive" if first == "drive" else "Threshold"),
                                   group=g)
        d["%dattack" % b] = P(label="Band %d Attack" % (b + 1), unit="Sec", group=g)
        d["%drelease" % b] = P(label="Band %d Release" % (b + 1), unit="Sec", default=0.2, group=g)
        d["%dratio" % b] = P(label="Band %d Ratio" % (b + 1), group=g)
        d["%dLevel" % b] = P(label="Band %d Level" % (b + 1), group=g)

for _id, channel in (("TA_MESA_50CAL_CLEAN", 0), ("TA_MESA_50CAL_LEAD", 1)):
    DETAILS[_id] = {"model": P(default=7), "channel": P(default=channel),
                    **{"band%d" % k: P(label=lab, unit="dB") for k, lab in
                       enumerate(["EQ 80", "EQ 240", "EQ 750", "EQ 2200", "EQ 6600"])},
                    "level": P(unit="dB")}
for _id, model in (("TA_MSUPERBASS", 37), ("TA_MSUPERLEAD", 38)):
    DETAILS[_id] = {"model": P(default=model), "input": P(label="Input", off="Low", on="High"),
                    "master": P(default=7)}

# The global strip and the output strip.
G = DETAILS["TA_GLOBAL"] = {
    "in_lev": P(label="IN Level"),
    "sidechain_on": P(label="Sidechain", off="Disabled", on="Enabled", default=0),
    "sidechain_mix": P(label="Sidechain Mix", unit="%", default=0),
}
for ch, prefix in (("in", "IN"), ("aux1", "AUX1"), ("aux2", "AUX2")):
    G["ch,%s,mute" % ch] = P(label=prefix + " Mute", off="", on="Muted")
    G["ch,%s,solo" % ch] = P(label=prefix + " Solo", off="Off", on="On")
    G["ch,%s,volume" % ch] = P(label=prefix + " Volume")
    G["ch,%s,pan" % ch] = P(label=prefix + " Pan")
    G["ch,%s,phase" % ch] = P(label=prefix + " Phase", off="Normal", on="Inverted")
SPLITS = [("Top", 0), ("After 1st", 1), ("After 2nd", 2), ("After 3rd", 3), ("After 4th", 4), ("After 5th", 5),
          ("Bottom", 1000)]
for send, lab in (("in_aux1", "IN level to AUX1"), ("in_aux2", "IN level to AUX2"), ("aux1_aux2", "AUX1 level to AUX2")):
    G["auxsend,%s,level" % send] = P(label=lab)
    G["auxsend,%s,split" % send] = P(label=lab.replace(" level to ", " to ") + " split point", lpos=SPLITS, default=6)
for k in range(4):
    G["lfo,%d,waveform" % k] = P(label="LFO%d Waveform" % (k + 1), pos=["Sine", "Square", "Tri", "Saw"])
    G["lfo,%d,speed" % k] = P(label="LFO%d Speed" % (k + 1), pos=NOTES_19)
    G["lfo,%d,depth" % k] = P(label="LFO%d Depth" % (k + 1))
    G["lfo,%d,param" % k] = P(label="LFO%d Parameter" % (k + 1), default="")

DETAILS["TA_OUTPUT"] = {
    "ch,out,volume": P(label="OUT Volume", unit="dB"),
    "ch,out,pan": P(label="OUT Pan"),
    "ch,out,bypass": P(label="OUT Bypass", off="Off", on="Bypassed", default=0, props=LED)}

HIDDEN = {"TA_GLOBAL", "TA_OUTPUT"}


# ---------------------------------------------------------------------------------------
# The effect registry: the slot power index, each type's catalog ids and descriptor rows


class Registry:
    def __init__(self, text):
        self.power = None
        self.code_of = {}  # catalog id -> type code
        self.rows = {}  # type code -> [(kind, min, max, default, unit, name)]
        code = None
        for line in text.splitlines():
            f = line.split("\t")
            if f[0] == "slot-power":
                self.power = int(f[1])
            elif f[0] == "type":
                code = int(f[1])
                self.rows[code] = []
                for eid in f[3:]:
                    self.code_of[eid] = code
            elif f[0] == "row":
                self.rows[code].append((int(f[2]), float(f[3]), float(f[4]), float(f[5]), f[6], f[7]))
        if self.power is None or not self.rows:
            raise SystemExit("the registry dump names no slot power index or no types")

    def row(self, eid, index):
        code = self.code_of.get(eid)
        if code is None:
            raise SystemExit("%s: no effect type of the registry names it" % eid)
        rows = self.rows[code]
        if not 0 <= index < len(rows):
            raise SystemExit("%s: engine index %d is not a row of type %d (%d rows)" % (eid, index, code, len(rows)))
        return rows[index]


def read_registry():
    if "--rows-from" not in sys.argv[1:-1]:
        raise SystemExit("usage: make_catalog.py --rows-from <velmor_effect_rows> [--check]")
    program = sys.argv[sys.argv.index("--rows-from") + 1]
    try:
        text = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        raise SystemExit("cannot read the effect registry from %s: %s" % (program, e))
    return Registry(text)


def number(v):
    """A float of the registry as the catalog writes it: whole values without a point."""
    return int(v) if v == int(v) else v


# ---------------------------------------------------------------------------------------

def title(name):
    words = re.split(r"[_\-]+", name)
    return " ".join(w[:1].upper() + w[1:] for w in words if w)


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


def param_xml(reg, eid, name, kw, idx, groups):
    d = DETAILS.get(eid, {}).get(name, {})
    keyword = KEYWORDS[kw]
    if idx == "slot-power":
        idx = str(reg.power)

    def row(index):
        """(kind, min, max, default, unit, name) of the entry's row at index."""
        return reg.row(eid, int(index))

    def derived(key, index, field):
        if key in d:
            return d[key]
        if index is None:
            raise SystemExit("%s.%s: no engine row gives its %s; name one in DETAILS" % (eid, name, key))
        r = row(index)
        return r[4] if field == "unit" else number(r[3])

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
        default = derived("default", idx, "default") if kw == "eb" else d.get("default", 0)
        attrs += [("off_display", d.get("off", "Off")), ("on_display", d.get("on", "On")),
                  ("default", fmt_num(default))]
    elif kw in ("ec", "f"):
        attrs += [("unit", derived("unit", idx, "unit")), ("default", fmt_num(derived("default", idx, "default")))]
    elif kw == "c":
        attrs.append(("default", fmt_num(d.get("default", 0))))
    elif kw in ("ed", "el", "l"):
        if "lpos" in d:
            children = [(lab, val) for lab, val in d["lpos"]]
        else:
            children = [(lab, None) for lab in d.get("pos", ["Off", "On"])]
        if kw != "ed" and "lpos" not in d:
            children = [(lab, i) for i, (lab, _) in enumerate(children)]
        if "default" in d or kw == "l":
            default = d.get("default", 0)
        elif kw == "ed":
            default = int(derived("default", idx, "default"))
        else:
            # A list's default is the position that holds the row's default value.
            value = row(idx)[3]
            default = next((i for i, (_, v) in enumerate(children) if float(v) == value), 0)
        attrs.append(("default", fmt_num(default)))
    elif kw == "es":
        attrs += [("unit", derived("unit", u, "unit")), ("engine_unsynced", u),
                  ("default_unsynced", fmt_num(derived("du", u, "default"))), ("engine_synced", s),
                  ("default_synced", fmt_num(derived("ds", s, "default"))), ("engine_sync", sync),
                  ("default_sync", fmt_num(derived("dsync", sync, "default")))]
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
    reg = read_registry()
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
            out.append(param_xml(reg, eid, name, kw, idx, groups))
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
