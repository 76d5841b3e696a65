"""The pictures of docs/objects.md, one module per processor family (named
as in objects.json), each with PICTURES: the drawing of every object of
the family, by name. measure runs the objects in Pd, draw writes the PNGs."""
