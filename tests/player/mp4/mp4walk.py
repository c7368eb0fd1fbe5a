#!/usr/bin/env python3
"""Test-only MP4 box walker, independent of the player's C++ MP4 layer.

  mp4walk.py top FILE             top-level boxes: "type size header" a line
  mp4walk.py check SRC DST        every sample of every track, found through each file's
                                  stsc/stsz/stco/co64, has the same bytes in both; every box
                                  lies inside its parent; prints "ok <tracks> <samples>"
  mp4walk.py freebeforemoov SRC DST   (moov-first SRC) a free box between ftyp and moov
  mp4walk.py mdat64 SRC DST       (moov-last SRC) mdat with a 16-byte header
  mp4walk.py rechunk SRC DST N    (one track, moov last) chunks of N samples
  mp4walk.py offsets FILE         chunk offsets of every track, one line a track
  mp4walk.py grow SRC DST BYTES   (mdat with a 16-byte header, moov last) mdat grown by a
                                  hole of BYTES at its end (a sparse file)
"""
import mmap
import struct
import sys

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"edts", b"dinf", b"udta", b"mvex"}


def load(name):
    """The file's bytes, mapped: only what is looked at is read, so sparse files stay cheap."""
    with open(name, "rb") as f:
        return mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)


def boxes(data, start, end):
    """(type, box start, header size, box end) of the boxes in data[start:end]."""
    out = []
    pos = start
    while pos < end:
        if end - pos < 8:
            raise ValueError("truncated header at %d" % pos)
        size, typ = struct.unpack(">I4s", data[pos:pos + 8])
        head = 8
        if size == 1:
            size = struct.unpack(">Q", data[pos + 8:pos + 16])[0]
            head = 16
        elif size == 0:
            size = end - pos
        if size < head or pos + size > end:
            raise ValueError("box %r at %d runs past its parent" % (typ, pos))
        out.append((typ, pos, head, pos + size))
        pos += size
    return out


def find(data, path, start=0, end=None):
    end = len(data) if end is None else end
    found = []
    for b in boxes(data, start, end):
        if b[0] == path[0]:
            if len(path) == 1:
                found.append(b)
            else:
                found += find(data, path[1:], b[1] + b[2], b[3])
    return found


def walk_all(data, start, end):
    for typ, s, h, e in boxes(data, start, end):
        if typ in CONTAINERS:
            walk_all(data, s + h, e)


def table(data, trak, name):
    got = find(data, [b"mdia", b"minf", b"stbl", name], trak[1] + trak[2], trak[3])
    return data[got[0][1] + got[0][2]:got[0][3]] if got else None


def chunk_offsets(data, trak):
    stco = table(data, trak, b"stco")
    if stco is not None:
        n = struct.unpack(">I", stco[4:8])[0]
        return list(struct.unpack(">%dI" % n, stco[8:8 + 4 * n]))
    co64 = table(data, trak, b"co64")
    n = struct.unpack(">I", co64[4:8])[0]
    return list(struct.unpack(">%dQ" % n, co64[8:8 + 8 * n]))


def samples(data, trak):
    """(offset, size) of every sample of the track."""
    stsz = table(data, trak, b"stsz")
    common, count = struct.unpack(">II", stsz[4:12])
    sizes = [common] * count if common else list(struct.unpack(">%dI" % count, stsz[12:12 + 4 * count]))
    stsc = table(data, trak, b"stsc")
    n = struct.unpack(">I", stsc[4:8])[0]
    runs = [struct.unpack(">III", stsc[8 + 12 * i:20 + 12 * i]) for i in range(n)]
    offsets = chunk_offsets(data, trak)
    out = []
    s = 0
    for i, (first, per, _) in enumerate(runs):
        last = runs[i + 1][0] - 1 if i + 1 < n else len(offsets)
        for c in range(first - 1, last):
            pos = offsets[c]
            for _ in range(per):
                out.append((pos, sizes[s]))
                pos += sizes[s]
                s += 1
    if s != count:
        raise ValueError("stsc runs give %d samples, stsz %d" % (s, count))
    return out


def tracks(data):
    return find(data, [b"moov", b"trak"])


def check(src, dst):
    a = load(src)
    b = load(dst)
    walk_all(b, 0, len(b))
    ta, tb = tracks(a), tracks(b)
    if len(ta) != len(tb):
        raise ValueError("track count %d != %d" % (len(ta), len(tb)))
    total = 0
    for i, (x, y) in enumerate(zip(ta, tb)):
        sa, sb = samples(a, x), samples(b, y)
        if len(sa) != len(sb):
            raise ValueError("track %d: %d != %d samples" % (i + 1, len(sa), len(sb)))
        for k, ((pa, na), (pb, nb)) in enumerate(zip(sa, sb)):
            if na != nb or pb + nb > len(b) or a[pa:pa + na] != b[pb:pb + nb]:
                raise ValueError("track %d sample %d differs (offset %d -> %d)" % (i + 1, k, pa, pb))
        total += len(sa)
    print("ok %d %d" % (len(ta), total))


def patch_offsets(data, delta, limit=0):
    """Adds delta to every chunk offset of at least limit, in place (moov must stay put)."""
    for trak in tracks(data):
        for name, fmt, width in ((b"stco", ">I", 4), (b"co64", ">Q", 8)):
            got = find(data, [b"mdia", b"minf", b"stbl", name], trak[1] + trak[2], trak[3])
            if not got:
                continue
            at = got[0][1] + got[0][2]
            n = struct.unpack(">I", data[at + 4:at + 8])[0]
            for i in range(n):
                p = at + 8 + width * i
                v = struct.unpack(fmt, data[p:p + width])[0]
                if v >= limit:
                    data[p:p + width] = struct.pack(fmt, v + delta)


def top(name):
    data = load(name)
    for typ, s, h, e in boxes(data, 0, len(data)):
        print("%s %d %d" % (typ.decode("latin-1"), e - s, h))


def free_before_moov(src, dst):
    data = bytearray(open(src, "rb").read())
    ftyp = boxes(data, 0, len(data))[0]
    patch_offsets(data, 8)
    out = data[:ftyp[3]] + struct.pack(">I4s", 8, b"free") + data[ftyp[3]:]
    open(dst, "wb").write(out)


def mdat64(src, dst):
    data = bytearray(open(src, "rb").read())
    mdat = find(data, [b"mdat"])[0]
    if mdat[2] != 8:
        raise ValueError("mdat has a 64-bit header already")
    patch_offsets(data, 8, mdat[1])
    size = mdat[3] - mdat[1] + 8
    out = data[:mdat[1]] + struct.pack(">I4sQ", 1, b"mdat", size) + data[mdat[1] + 8:]
    open(dst, "wb").write(out)


def set_table(data, trak, name, content):
    """Replaces a table box's content and fixes the sizes of the boxes around it."""
    chain = [trak]
    for typ in (b"mdia", b"minf", b"stbl", name):
        last = chain[-1]
        chain.append(find(data, [typ], last[1] + last[2], last[3])[0])
    box = chain[-1]
    moov = find(data, [b"moov"])[0]
    delta = 8 + len(content) - (box[3] - box[1])
    data[box[1]:box[3]] = struct.pack(">I4s", 8 + len(content), name) + content
    for b in [moov] + chain[:-1]:
        if b[2] != 8:
            raise ValueError("64-bit headers are not rewritten here")
        size = struct.unpack(">I", data[b[1]:b[1] + 4])[0]
        data[b[1]:b[1] + 4] = struct.pack(">I", size + delta)


def rechunk(src, dst, per):
    data = bytearray(open(src, "rb").read())
    trak = tracks(data)[0]
    smp = samples(data, trak)
    if find(data, [b"moov"])[0][1] < find(data, [b"mdat"])[0][1]:
        raise ValueError("moov must come last")
    for k in range(1, len(smp)):
        if smp[k][0] != smp[k - 1][0] + smp[k - 1][1]:
            raise ValueError("samples are not contiguous")
    firsts = list(range(0, len(smp), per))
    runs = [(1, per)]
    if len(smp) % per:
        runs.append((len(firsts), len(smp) % per))
    stsc = struct.pack(">II", 0, len(runs)) + b"".join(struct.pack(">III", f, n, 1) for f, n in runs)
    stco = struct.pack(">II", 0, len(firsts)) + b"".join(struct.pack(">I", smp[k][0]) for k in firsts)
    set_table(data, trak, b"stco", stco)
    trak = tracks(data)[0]
    set_table(data, trak, b"stsc", stsc)
    open(dst, "wb").write(data)


def grow(src, dst, extra):
    data = open(src, "rb").read()
    mdat = find(data, [b"mdat"])[0]
    moov = find(data, [b"moov"])[0]
    if mdat[2] != 16 or moov[1] != mdat[3]:
        raise ValueError("needs a 16-byte mdat header and moov right behind mdat")
    head = bytearray(data[:mdat[3]])
    head[mdat[1] + 8:mdat[1] + 16] = struct.pack(">Q", mdat[3] - mdat[1] + extra)
    with open(dst, "wb") as f:
        f.write(head)
        f.seek(extra, 1)
        f.write(data[moov[1]:moov[3]])


def offsets(name):
    data = load(name)
    for trak in tracks(data):
        print(" ".join(str(v) for v in chunk_offsets(data, trak)))


def main(argv):
    cmd = argv[1]
    if cmd == "top":
        top(argv[2])
    elif cmd == "check":
        check(argv[2], argv[3])
    elif cmd == "freebeforemoov":
        free_before_moov(argv[2], argv[3])
    elif cmd == "mdat64":
        mdat64(argv[2], argv[3])
    elif cmd == "rechunk":
        rechunk(argv[2], argv[3], int(argv[4]))
    elif cmd == "grow":
        grow(argv[2], argv[3], int(argv[4]))
    elif cmd == "offsets":
        offsets(argv[2])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    try:
        main(sys.argv)
    except (ValueError, IndexError, struct.error) as e:
        print("error: %s" % e)
        sys.exit(1)
