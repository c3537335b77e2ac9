#!/usr/bin/env python3
"""Writes converter/CodePageTables.cpp: byte-to-Unicode tables of the Windows and ISO code
pages the text decoder supports, as Windows maps them. The values come from ICU's tables of
those code pages (its "windows-NNN" tables, made from Windows' own mapping, where it has them),
read through the ICU library on the machine; where Windows' own table and ICU's nearest one
part, Windows' values are set below. tests/codepages holds the result against ICU.
Run: python3 converter/tools/gen_codepages.py > converter/CodePageTables.cpp"""

import ctypes
import ctypes.util

SINGLE = [
    (437, 'ibm-437_P100-1995'), (850, 'ibm-850_P100-1995'), (852, 'ibm-852_P100-1995'),
    (866, 'ibm-866_P100-1995'), (874, 'windows-874-2000'), (1250, 'windows-1250'),
    (1251, 'windows-1251'), (1252, 'windows-1252'), (1253, 'windows-1253'),
    (1254, 'windows-1254'), (1255, 'windows-1255'), (1256, 'windows-1256'),
    (1257, 'windows-1257'), (1258, 'windows-1258'), (10000, 'macos-0_2-10.2'),
    (20866, 'ibm-878_P100-1996'), (21866, 'ibm-1168_P100-2002'),
    (28591, 'ISO-8859-1'), (28592, 'ISO-8859-2'), (28593, 'ISO-8859-3'), (28594, 'ISO-8859-4'),
    (28595, 'ISO-8859-5'), (28596, 'ISO-8859-6'), (28597, 'ISO-8859-7'), (28598, 'ISO-8859-8'),
    (28599, 'ISO-8859-9'), (28600, 'ISO-8859-10'), (28603, 'ISO-8859-13'),
    (28604, 'ISO-8859-14'), (28605, 'ISO-8859-15'), (28606, None),
]
DOUBLE = [(932, 'ibm-943_P15A-2003'), (936, 'windows-936-2000'), (949, 'windows-949-2000'),
          (950, 'windows-950-2000')]

# Single bytes where Windows' own table and ICU's nearest one part (see tests/codepages).
WINDOWS_OWN = {
    (437, 0xE6): 0x00B5, (852, 0xAA): 0x00AC,
    (932, 0x80): 0x0080, (932, 0xA0): 0xF8F0, (932, 0xFD): 0xF8F1, (932, 0xFE): 0xF8F2,
    (932, 0xFF): 0xF8F3,
}

# ISO 8859-16, which Debian's ICU data lacks: Latin-1 but for these bytes.
ISO_8859_16 = {
    0xA1: 0x0104, 0xA2: 0x0105, 0xA3: 0x0141, 0xA4: 0x20AC, 0xA5: 0x201E, 0xA6: 0x0160,
    0xA8: 0x0161, 0xAA: 0x0218, 0xAC: 0x0179, 0xAE: 0x017A, 0xAF: 0x017B, 0xB2: 0x010C,
    0xB3: 0x0142, 0xB4: 0x017D, 0xB5: 0x201D, 0xB8: 0x017E, 0xB9: 0x010D, 0xBA: 0x0219,
    0xBC: 0x0152, 0xBD: 0x0153, 0xBE: 0x0178, 0xBF: 0x017C, 0xC3: 0x0102, 0xC5: 0x0106,
    0xD0: 0x0110, 0xD1: 0x0143, 0xD5: 0x0150, 0xD7: 0x015A, 0xD8: 0x0170, 0xDD: 0x0118,
    0xDE: 0x021A, 0xE3: 0x0103, 0xE5: 0x0107, 0xF0: 0x0111, 0xF1: 0x0144, 0xF5: 0x0151,
    0xF7: 0x015B, 0xF8: 0x0171, 0xFD: 0x0119, 0xFE: 0x021B,
}


class Icu:
    def __init__(self):
        path = ctypes.util.find_library('icuuc')
        if path is None:
            raise SystemExit('the ICU library is not installed (libicu-dev)')
        self.lib = ctypes.CDLL(path)
        # ICU's functions carry its major version in their names (ucnv_open_72).
        self.suffix = ''
        for candidate in ['_' + str(v) for v in range(90, 40, -1)] + ['']:
            if hasattr(self.lib, 'ucnv_open' + candidate):
                self.suffix = candidate
                break
        self.open = self.fn('ucnv_open', ctypes.c_void_p, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)])
        self.reset = self.fn('ucnv_reset', None, [ctypes.c_void_p])
        self.to_uchars = self.fn('ucnv_toUChars', ctypes.c_int32,
                                 [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_char_p,
                                  ctypes.c_int32, ctypes.POINTER(ctypes.c_int)])
        set_cb = self.fn('ucnv_setToUCallBack', None, [ctypes.c_void_p] * 5 + [ctypes.POINTER(ctypes.c_int)])
        self.stop = ctypes.cast(getattr(self.lib, 'UCNV_TO_U_CALLBACK_STOP' + self.suffix), ctypes.c_void_p)
        self.set_cb = set_cb

    def fn(self, name, restype, argtypes):
        f = getattr(self.lib, name + self.suffix)
        f.restype = restype
        f.argtypes = argtypes
        return f

    def converter(self, name):
        status = ctypes.c_int(0)
        handle = self.open(name.encode(), ctypes.byref(status))
        if status.value > 0 or not handle:
            raise SystemExit('ICU has no converter ' + name)
        self.set_cb(handle, self.stop, None, None, None, ctypes.byref(status))
        return handle

    def decode(self, handle, data):
        """The UTF-16 units `data` decodes to, and ICU's status (0 when all is well)."""
        self.reset(handle)
        out = (ctypes.c_uint16 * 4)()
        status = ctypes.c_int(0)
        n = self.to_uchars(handle, out, 4, data, len(data), ctypes.byref(status))
        return list(out[:max(n, 0)]), status.value

    def one(self, handle, data):
        """The one UTF-16 unit `data` decodes to, or None."""
        units, status = self.decode(handle, data)
        return units[0] if status <= 0 and len(units) == 1 else None

    def cut_short(self, handle, data):
        """Whether `data` is the start of a character and no more (U_TRUNCATED_CHAR_FOUND)."""
        return self.decode(handle, data)[1] == 11


ICU = Icu()


def single_value(cp, handle, b):
    if (cp, b) in WINDOWS_OWN:
        return WINDOWS_OWN[(cp, b)]
    if handle is None:
        return ISO_8859_16.get(b, b)
    return ICU.one(handle, bytes([b]))


def emit(name, values):
    print(f'const std::uint16_t {name}[] = {{')
    for i in range(0, len(values), 16):
        print('    ' + ','.join(str(v) for v in values[i:i + 16]) + ',')
    print('};')


print('// Byte-to-Unicode tables of the supported code pages as Windows maps them (generated by')
print('// converter/tools/gen_codepages.py; 0xFFFD marks an unmapped byte, 0 an invalid pair).')
print('#include "converter/CodePageTables.h"\n')
print('namespace qm::codepage_tables {\nnamespace {')
for cp, name in SINGLE:
    handle = ICU.converter(name) if name else None
    values = [single_value(cp, handle, b) for b in range(128, 256)]
    emit(f'kSingle{cp}', [0xFFFD if v is None else v for v in values])
for cp, name in DOUBLE:
    handle = ICU.converter(name)
    single = []
    lead = []
    for b in range(128, 256):
        # A lead byte alone is no character: ICU reports it cut short.
        v = single_value(cp, handle, b)
        pair_start = 0x81 <= b <= 0xFE and ICU.cut_short(handle, bytes([b]))
        single.append(0xFFFD if v is None or pair_start else v)
        lead.append(1 if pair_start else 0)
    emit(f'kSingle{cp}', single)
    emit(f'kLead{cp}', lead)
    pairs = []
    for lb in range(0x81, 0xFF):
        for tb in range(0x40, 0xFF):
            v = ICU.one(handle, bytes([lb, tb])) if lead[lb - 128] else None
            pairs.append(v or 0)
    emit(f'kPairs{cp}', pairs)
print('}  // namespace\n')
print('const SingleByteTable* FindSingleByte(std::uint32_t code_page) {')
print('  switch (code_page) {')
for cp, _ in SINGLE:
    print(f'    case {cp}: {{ static const SingleByteTable t{{kSingle{cp}}}; return &t; }}')
print('    default: return nullptr;\n  }\n}\n')
print('const DoubleByteTable* FindDoubleByte(std::uint32_t code_page) {')
print('  switch (code_page) {')
for cp, _ in DOUBLE:
    print(f'    case {cp}: {{ static const DoubleByteTable t{{kSingle{cp}, kLead{cp}, kPairs{cp}}}; return &t; }}')
print('    default: return nullptr;\n  }\n}\n')
print('}  // namespace qm::codepage_tables')
