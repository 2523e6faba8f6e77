#!/usr/bin/env python3
"""Writes a large task file: PLC-II concentrators with MAILBOX objects of SEGMENT children each,
Windows-1251 with CR LF, as after a survey with stored answers."""
import random
import sys


def main():
    path = sys.argv[1]
    mailboxes = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    segments = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    rnd = random.Random(2024)
    out = []
    out.append("// Файл 'big.dat' от 01.03.2024 9:15:00")
    out.append("")
    out.append("OBJECTS")
    per_concentrator = 1000
    for m in range(mailboxes):
        if m % per_concentrator == 0:
            out.append("\tTYPE=PLC_II_CONCENTRATOR; ADDR=3FFF; PORT=COM%d; MAXIDLE=500; "
                       "CHILD.TYPE=MAILBOX" % (m // per_concentrator + 1))
        out.append("\t\tTYPE=MAILBOX; ADDR=%08X; NAME=Абонент %d, ул. Ленина, д. %d" %
                   (0x10000000 + m, m + 1, m % 97 + 1))
        for s in range(segments):
            ans = "%064X" % rnd.getrandbits(256)
            out.append("\t\t\tTYPE=SEGMENT; N=%d; REQ=%016X; ANS=%s; TIMEDATE=%014X" %
                       (s + 1, rnd.getrandbits(64), ans, rnd.getrandbits(56)))
    out.append("")
    out.append("INTERFACE")
    out.append("\tTYPE=OPTIONS; SHOW_NOT_FOUND=NO")
    out.append("\tTYPE=TABLE")
    out.append("\t\tTYPE=COLUMN; TITLE=№; VALUE=NUM")
    out.append("\t\tTYPE=COLUMN; TITLE=Адрес; VALUE=PROPERTY; FILTER=ADDR")
    out.append("")
    out.append("LOG")
    for i in range(200):
        out.append("\t%05d: i/o %06d:%06d (09:15:%02d): Ящик %08X: ответ получен." %
                   (i + 1, i * 40, i * 12, i % 60, 0x10000000 + i))
    with open(path, "wb") as f:
        f.write(("\r\n".join(out) + "\r\n").encode("cp1251"))


if __name__ == "__main__":
    main()
