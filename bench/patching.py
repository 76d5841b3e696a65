"""The benchmark patches: K instances of an object or a peer, switched on or off."""



class Patch:
    def __init__(self):
        self.lines, self.count = [], 0

    def add(self, kind, text):
        self.lines.append("#X %s %d %d %s;" % (kind, 10 + 160 * (self.count // 25),
                                                10 + 22 * (self.count % 25), text))
        self.count += 1
        return self.count - 1

    def connect(self, a, outlet, b, inlet):
        self.lines.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))


def bench_patch(box, zelta_object, inputs, settings, count, duration_ms, on, feed_main=False):
    """count instances of box in a subpatch with switch~, fed by noise~;
    switched on only when on is true. Quits after duration_ms of logical time.
    feed_main connects the signal to a zelta object's main inlet as well."""
    sub = Patch()
    inlet = sub.add("obj", "inlet~")
    switch = sub.add("obj", "switch~")
    receive = sub.add("obj", "r bench-switch")
    sub.connect(receive, 0, switch, 0)
    message = None
    trigger = sub.add("obj", "r bench-set")  # present always, so that the start message finds it
    if settings:
        message = sub.add("msg", " \\, ".join("%s %s" % pair for pair in settings))
        sub.connect(trigger, 0, message, 0)
    first = 1 if zelta_object else 0
    for _ in range(count):
        instance = sub.add("obj", box)
        if message is not None:
            sub.connect(message, 0, instance, 0)
        for c in range(inputs):
            sub.connect(inlet, 0, instance, first + c)
        if feed_main:
            sub.connect(inlet, 0, instance, 0)
    top = Patch()
    top.add("obj", "pd dut")  # the subpatch, written in its place below
    noise = top.add("obj", "noise~")
    top.connect(noise, 0, 0, 0)
    loadbang = top.add("obj", "loadbang")
    start = "; bench-set bang; %spd dsp 1" % ("bench-switch 1; " if on else "")
    go = top.add("msg", start.replace(";", " \\;"))
    top.connect(loadbang, 0, go, 0)
    stop = top.add("obj", "delay %s" % repr(duration_ms))
    top.connect(loadbang, 0, stop, 0)
    quit_ = top.add("msg", "\\; pd quit")
    top.connect(stop, 0, quit_, 0)
    sub_text = "#N canvas 0 0 600 600 dut 0;\n" + "\n".join(sub.lines) + "\n#X restore 10 10 pd dut;"
    return "#N canvas 0 0 800 600 12;\n" + "\n".join([sub_text] + top.lines[1:]) + "\n"

