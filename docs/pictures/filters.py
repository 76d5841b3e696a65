"""Filters: magnitude responses measured from impulse responses."""

from pictures.draw import response_plot
from pictures.measure import filter_response

def mufflor():
    settings = [(300, 0.7), (1000, 0.7), (3000, 0.7), (1000, 4), (3000, 10)]
    series = [("Freq %d, Q %g" % (f, q),
               filter_response("Mufflor~", ["Freq %d" % f, "Q %g" % q]))
              for f, q in settings]
    response_plot("Mufflor~", "Mufflor~ measured at 44.1 kHz: impulse response, "
                  "8192-point FFT", series, (-50, 25))

def shelf(name, corner, key):
    settings = [(10, 1), (5, 1), (-5, 1), (-10, 1), (10, 4)]
    series = [("Freq %d, Gain %+d dB, Q %g" % (corner, g, q),
               filter_response(name, ["Freq %d" % corner, "Gain %d" % g, "Q %g" % q]))
              for g, q in settings]
    response_plot(name, "%s measured at 44.1 kHz: impulse response, 8192-point FFT"
                  % name, series, (-15, 20), key)

PICTURES = {
    "Mufflor": mufflor,
    # The legend goes where the shelf is flat: left of a high shelf, right
    # of a low one.
    "Trebletilt": lambda: shelf("Trebletilt~", 2000, "bottom left"),
    "Basstilt": lambda: shelf("Basstilt~", 200, "bottom right"),
}
