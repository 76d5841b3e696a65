"""What each help patch says about its object: the words and the example's
audio source. The object's one-line title and its channel counts come from
objects.json, the controls (paths, ranges, defaults) from its bang listing.

about: two sentences on what the object does. inputs, outputs: one phrase
per signal inlet and outlet. controls: what each control does, by the last
component of its path. rows: control messages the message tutorial sends,
first control first. source: the example's audio source (see sources.py).
demo: starting values of the example that differ from the defaults (sent
at load, so that the object is heard at work the moment DSP is on), and
why: what they let you hear. note: how to listen to the example. inside: how it works, for
[pd reference]. surprise: behaviour a user would not guess. see: related
objects.
"""

STRINGS = ("Each string is a Karplus-Strong loop (a burst of noise circulating in a "
           "short delay line with an averaging filter). The pitches are fixed numbers "
           "of samples, tuned at 44100 Hz, so they follow the sample rate.")

HARP = dict(
    about="{name} is a stereo harp of eight plucked strings, tuned upwards from 440 Hz "
          "in fifths of an octave and panned from left to right. Sweeping the Hand "
          "control across its range plucks every string whose place the smoothed hand "
          "passes, in either direction, so moving Hand from 0 to 1 strums all eight.",
    outputs=["left channel", "right channel"],
    controls={
        "Attenuation": "loss per pass through a string loop: 0 rings longest, 0.01 "
                       "damps fastest.",
        "Hand": "hand position. The eight strings sit at 1/16, 3/16 ... 15/16, and a "
                "string is plucked when the smoothed hand moves across its place.",
        "Level": "pluck level (squared on the way in). 0 plucks in silence.",
    },
    rows=["Hand 1", "Hand 0.5", "Hand 0", "Attenuation 0", "Attenuation 0.01", "Level 0.9"],
    source="strum",
    inside=STRINGS,
    note="The strum toggle moves the Hand slider from one end to the other every "
         "1.2 s: turn it off and drag Hand across the strings yourself.",
    surprise="The strings leave a small DC offset in the output: put [hip~ 5] after "
             "the object before a mixer or another effect, as the example does.",
    hip=True,
)

OBJECTS = {
    "Lyrion": dict(HARP, see=["Harp~", "Selfstrum~"]),
    "Harp": dict(HARP, see=["Lyrion~", "Selfstrum~"],
                 about=HARP["about"].replace("{name} is",
                                             "{name} (the same instrument as Lyrion~) is")),
    "Selfstrum": dict(
        about="Selfstrum~ plays four plucked strings from a loop of 15 steps and adds "
              "them to its input, which passes through unchanged. Whenever a step "
              "begins it records the current Note into it if Note has changed since the "
              "previous step or is 0, so changing Note records, holding a note keeps "
              "the loop, and holding 0 erases it as it passes.",
        inputs=["audio that passes to the output"],
        outputs=["the input plus the strings"],
        controls={
            "Master": "level of the strings in the output: 0 (the default) is silent.",
            "Note": "note to record: 1 to 4 are the four strings (a major pentatonic "
                    "set), 0 a rest.",
            "Rate": "tempo: Rate / 30 steps per second (12 steps per second at 360, "
                    "one loop in 1.25 s).",
            "Timbre": "brightness of the strings: 0 dark, 1 bright.",
        },
        rows=["Master 0.5", "Note 1", "Note 2", "Note 4", "Note 0", "Rate 480",
              "Timbre 0.8"],
        source="record",
        demo={"Master": "0.5"},
        why="so that the strings are heard over the quiet 110 Hz tone of the input",
        inside=STRINGS,
        note="When DSP starts, record is on for 1.3 s, one loop: the random notes and "
             "rests it sends to Note stay in the loop, which then plays by itself. "
             "Record again for a new pattern, or hold Note at 0 for a loop to erase it.",
        surprise="Like the harps, the strings add a small DC offset: put [hip~ 5] after "
                 "the object, as the example does.",
        hip=True,
        see=["Lyrion~", "Harp~"]),
    "Dynaquad": dict(
        about="Dynaquad~ measures the envelope of its input (a Hilbert transformer "
              "followed by a peak follower) and rescales the signal so that the output "
              "envelope follows a sine-shaped curve of it. A level at the threshold "
              "passes at unity gain, quieter levels are pushed further down, louder ones "
              "are compressed, and from an envelope of 1/Factor upwards the output "
              "envelope stays at 1 (full scale).",
        inputs=["audio to compand"],
        outputs=["companded audio"],
        controls={
            "Factor": "curve factor: the output reaches full scale from an input "
                      "envelope of 1/Factor (0.33 at the default 3).",
            "Threshold": "level in dB that passes at unity gain. Below it the "
                         "compander expands.",
            "Attack": "smoothing of a rising envelope, in ms.",
            "Release": "fall time of the peak follower, in ms.",
        },
        rows=["Threshold -30", "Threshold -60", "Factor 1", "Factor 8", "Release 300"],
        source="swell",
        note="The source swells slowly from silence to full scale and back: listen to "
             "how quiet passages sink and loud ones flatten. Steady signals settle "
             "after about 1000 samples, since every control is smoothed.",
        see=["Envquack~", "Trebletilt~"]),
    "Roomwash": dict(
        about="Roomwash~ is a mono room reverb of the Freeverb kind: eight parallel "
              "feedback combs with damping low-passes, then four all-passes in series, "
              "mixed with the dry input. Room Size sets the length of the tail, Damp "
              "how fast its high frequencies die away.",
        inputs=["audio to reverberate"],
        outputs=["dry and reverberated mix"],
        controls={
            "Damp": "damping of high frequencies in the tail: 0 bright, 1 dark.",
            "Dry-Wet": "0 dry only, 1 reverb only.",
            "Room-Size": "comb feedback from 0.7 (small room) to 0.98 (long hall).",
        },
        rows=["Room-Size 0.9", "Room-Size 0.2", "Damp 0", "Damp 1", "Dry-Wet 0.6"],
        source="noise_burst",
        note="The delays are fixed numbers of samples (the first echo comes 1116 "
             "samples after the sound), so the room sounds larger at lower sample rates.",
        see=["Monorepeat~", "Duorepeat~", "Glidetap~"]),
    "Monorepeat": dict(
        about="Monorepeat~ adds to its input its own output of a moment ago, so every "
              "sound repeats at a fixed interval and fades by the feedback factor at "
              "each repeat. There is no dry/wet mix: with feedback 0 the input passes "
              "unchanged.",
        inputs=["audio to echo"],
        outputs=["the input plus its echoes"],
        controls={
            "feedback": "percent of the level kept at each repeat.",
            "millisecond": "echo interval in ms, taken in whole samples (at most 65536, and "
                           "0 gives 65536 samples).",
        },
        rows=["millisecond 250", "millisecond 80", "feedback 50", "feedback 85",
              "feedback 0"],
        source="tone_burst",
        demo={"millisecond": "250", "feedback": "60"},
        why="so that each beep repeats four times a second, fading",
        note="Raise feedback to hear more repeats, set it to 0 to hear the dry beeps.",
        surprise="The interval is counted in samples and wraps above 65536: at 96 kHz, "
                 "millisecond 683 and above give short echoes (and 0 gives 65536 "
                 "samples). A feedback above 100 (possible by message) makes the echoes "
                 "grow without bound.",
        see=["Duorepeat~", "Glidetap~", "Roomwash~"]),
    "Duorepeat": dict(
        about="Duorepeat~ echoes two channels with one shared delay and feedback, and the "
              "channels never mix. The delay counts 48 samples per millisecond at every "
              "sample rate (exact milliseconds at 48 kHz), plus one sample.",
        inputs=["left audio", "right audio"],
        outputs=["left with echoes", "right with echoes"],
        controls={
            "Delay": "echo interval in ms (48 samples each, plus one sample).",
            "Feedback": "gain of each repeat: 0 none, 1 repeats forever.",
        },
        rows=["Delay 300", "Delay 120", "Feedback 0.5", "Feedback 0.8", "Feedback 0"],
        source="stereo_burst",
        demo={"Delay": "300", "Feedback": "0.5"},
        why="so that both channels echo, each on its own side",
        note="Left plays a tone, right a noise burst, to show that the channels stay "
             "apart.",
        surprise="A Feedback above 1 (possible by message) makes the echoes grow "
                 "without bound.",
        see=["Monorepeat~", "Glidetap~"]),
    "Glidetap": dict(
        about="Glidetap~ is a mono feedback delay whose time may change while sound "
              "passes: the time is smoothed, and two read taps take turns, the output "
              "cross-fading from one to the other over the Interpolation time. Dry/Wet "
              "mixes the delayed sound with the input, Feedback sends it round again "
              "and Super Wet drives the line harder than the mix alone.",
        inputs=["audio to delay"],
        outputs=["dry and delayed mix"],
        controls={
            "Delay": "delay time in ms. A change is reached through cross-fades.",
            "Dry-Wet": "share of the delayed sound in the output.",
            "Feedback": "percent of the delayed sound fed back into the line.",
            "Interpolation": "length of each cross-fade between the taps, in ms.",
            "Super-Wet": "extra gain of the input into the delay line.",
        },
        rows=["Delay 250", "Delay 40", "Feedback 60", "Dry-Wet 0.5", "Interpolation 50",
              "Super-Wet 0.3"],
        source="tone_burst",
        demo={"Delay": "250", "Feedback": "50"},
        why="so that the beeps echo",
        note="Drag Delay: the echoes move to the new time "
             "without a click.",
        surprise="A Feedback above 100 (possible by message) makes the echoes grow "
                 "without bound.",
        see=["Monorepeat~", "Duorepeat~", "Tonewarp~"]),
    "Tonewarp": dict(
        about="Tonewarp~ shifts the pitch of two channels by reading a delay line "
              "through two taps one window apart that move at a speed set by the pitch "
              "ratio, with a short cross-fade where a tap wraps around. The shift in "
              "semitones is Pitch Shift plus Super Pitch, and Dry/Wet mixes the result "
              "with the input.",
        inputs=["left audio", "right audio"],
        outputs=["left shifted", "right shifted"],
        controls={
            "Crossfade": "length of the cross-fade at each wrap, in samples.",
            "Dry-Wet": "0 dry only, 1 shifted only.",
            "Pitch-Shift": "shift in semitones (7 is a fifth up, -12 an octave down).",
            "Super-Pitch": "further upward shift in semitones, added to Pitch Shift.",
            "Window": "distance between the two taps in samples: longer windows smear "
                      "less but delay more.",
        },
        rows=["Pitch-Shift 7", "Pitch-Shift -12", "Super-Pitch 12", "Dry-Wet 1",
              "Window 2000", "Crossfade 300"],
        source="stereo_saw",
        demo={"Pitch-Shift": "7"},
        why="so that a fifth above each tone sounds with it",
        note="The ratio is 2 to the power of (semitones x 0.0833333), a hair under an "
             "octave for 12 semitones.",
        see=["Glidetap~", "Duorepeat~"]),
    "Treadquack": dict(
        about="Treadquack~ is a wah pedal: one resonant filter whose peak moves from "
              "450 Hz at AhAh 0 to about 2.2 kHz at AhAh 1, widening and growing louder "
              "as it rises. The output is the filtered sound alone, and the filter "
              "glides to a new position over about 1000 samples.",
        inputs=["audio to filter"],
        outputs=["filtered audio"],
        controls={
            "AhAh": "pedal position: 0 heel down (450 Hz, narrow), 1 toe down "
                    "(2.2 kHz, wide).",
        },
        rows=["AhAh 0", "AhAh 0.5", "AhAh 1"],
        source="rock",
        note="The rock toggle moves the AhAh slider between 0 and 1 twice a second: "
             "turn it off and work the pedal yourself.",
        see=["Envquack~", "Duoquack~", "Vocaglide~", "Mufflor~"]),
    "Envquack": dict(
        about="Envquack~ is an auto-wah: the amplitude envelope of the input (instant "
              "attack, 0.1 s release) is the pedal position, so louder notes open the "
              "filter and it falls back towards 450 Hz as they decay. Wah plus Super "
              "Wah (at most 1) is the share of the filtered sound in the output, and "
              "Gain scales the result.",
        inputs=["audio to filter"],
        outputs=["dry and filtered mix"],
        controls={
            "Gain": "output level.",
            "Super-Wah": "added to Wah. Their sum is limited to 1.",
            "Wah": "share of the filtered sound: 0 dry only, 1 filtered only.",
        },
        rows=["Wah 1", "Wah 0.3", "Super-Wah 0.4", "Gain 1.5"],
        source="saw_burst",
        note="The envelope is the input's peak level: a full-scale note reaches the "
             "top position 1.",
        see=["Treadquack~", "Duoquack~", "Vocaglide~", "Dynaquad~"]),
    "Duoquack": dict(
        about="Duoquack~ runs the wah filter of Treadquack~ on two channels with shared "
              "settings: the pedal position is Wah plus Aah (at most 1), and Dry/Wet "
              "blends the filtered sound with the input. Left and right are filtered "
              "identically and never mix.",
        inputs=["left audio", "right audio"],
        outputs=["left filtered", "right filtered"],
        controls={
            "Aah": "second pedal knob, added to Wah.",
            "Dry-Wet": "0 dry only, 1 filtered only.",
            "Wah": "pedal position (450 Hz at 0, 2.2 kHz at 1).",
        },
        rows=["Wah 0.2", "Wah 0.8", "Aah 0.3", "Aah 0", "Dry-Wet 1"],
        source="stereo_saw",
        demo={"Wah": "0.5"},
        why="so that the filter's peak, at about 1.3 kHz, is plain to hear",
        note="Wah and Aah are listed as vertical sliders (vslider) in the bang "
             "listing, and shown here as horizontal ones like the rest.",
        see=["Treadquack~", "Envquack~", "Vocaglide~"]),
    "Vocaglide": dict(
        about="Vocaglide~ moves the position of the wah filter back and forth with a "
              "sine oscillator, between High and Low at Frequency Hz, and Dry/Wet "
              "blends the filtered sound with the input. High and Low both default to "
              "0.8, where nothing moves until they differ.",
        inputs=["audio to filter"],
        outputs=["dry and filtered mix"],
        controls={
            "Dry-Wet": "0 dry only, 1 filtered only.",
            "Frequency": "sweep rate in Hz.",
            "High": "position at one end of the sweep (0 is 450 Hz, 1 is 2.2 kHz).",
            "Low": "position at the other end of the sweep.",
        },
        rows=["High 1", "Low 0", "Frequency 1", "Frequency 6", "Dry-Wet 1"],
        source="saw",
        demo={"High": "1", "Low": "0"},
        why="so that the filter sweeps its whole range four times a second",
        note="The sweep starts at the middle of High and Low.",
        see=["Treadquack~", "Envquack~", "Duoquack~"]),
    "Mufflor": dict(
        about="Mufflor~ is a resonant low-pass filter, one biquad section with the "
              "Audio EQ Cookbook low-pass coefficients: its gain is 1 at zero frequency "
              "and Q at the cutoff. The coefficients follow the controls at every "
              "block, without smoothing.",
        inputs=["audio to filter"],
        outputs=["filtered audio"],
        controls={
            "Freq": "cutoff frequency in Hz.",
            "Q": "resonance: the gain at the cutoff (0.7 is flat, 10 rings).",
        },
        rows=["Freq 300", "Freq 3000", "Q 0.7", "Q 8"],
        source="saw",
        demo={"Freq": "500", "Q": "4"},
        why="so that the cutoff is heard as a peak",
        note="A large Q rings loudly at the cutoff: lower the output level first.",
        surprise="Values are taken as sent: a Q above 100 by message rings louder "
                 "still.",
        see=["Trebletilt~", "Basstilt~", "Treadquack~"]),
    "Trebletilt": dict(
        about="Trebletilt~ lifts or cuts everything above its corner frequency by Gain "
              "decibels, with one biquad section of the Audio EQ Cookbook high-shelf "
              "kind. Q sets the slope of the shelf, and high values add a bump at the "
              "corner.",
        inputs=["audio to equalise"],
        outputs=["equalised audio"],
        controls={
            "Freq": "corner frequency in Hz.",
            "Gain": "lift (positive) or cut (negative) above the corner, in dB.",
            "Q": "slope of the shelf (1 is a plain shelf).",
        },
        rows=["Gain 10", "Gain -10", "Freq 4000", "Freq 300", "Q 0.5"],
        source="noise",
        demo={"Gain": "10", "Freq": "3000"},
        why="so that the hiss above 3 kHz is boosted by 10 dB",
        note="With Gain 0 the output equals the input.",
        see=["Basstilt~", "Mufflor~"]),
    "Basstilt": dict(
        about="Basstilt~ lifts or cuts everything below its corner frequency by Gain "
              "decibels, with one biquad section of the Audio EQ Cookbook low-shelf "
              "kind. Q sets the slope of the shelf, and high values add a bump at the "
              "corner.",
        inputs=["audio to equalise"],
        outputs=["equalised audio"],
        controls={
            "Freq": "corner frequency in Hz.",
            "Gain": "lift (positive) or cut (negative) below the corner, in dB.",
            "Q": "slope of the shelf (1 is a plain shelf).",
        },
        rows=["Gain 10", "Gain -10", "Freq 200", "Freq 2000", "Q 0.5"],
        source="saw",
        demo={"Gain": "10", "Freq": "300"},
        why="so that the saw's lowest harmonics, 110 and 220 Hz, are boosted by 10 dB",
        note="With Gain 0 the output equals the input.",
        see=["Trebletilt~", "Mufflor~"]),
}
