#!/usr/bin/env python3
"""Writes the committed seed corpus under fuzz/corpus/<target>/.

Run again after changing a seed; the files are named by content, so
regenerating leaves unchanged seeds alone. The ciphers come from the
openssl command line tool with the built-in keys (the fuzz script runs the
targets without a registry file, so those keys apply).
"""
import hashlib
import os
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
NS = 'xmlns:dt="urn:schemas-microsoft-com:datatypes"'

# Property-set XML as the library, the service and callers write it, and the
# corners the reader has to handle.
XML = [
    # Every type the writer produces.
    f'<RootXML {NS}><Count dt:dt="ui4">3</Count><Delta dt:dt="i4">-2</Delta>'
    f'<Name dt:dt="string">abc</Name></RootXML>',
    f'<RootXML {NS}><Big dt:dt="ui8">18446744073709551615</Big><Bin dt:dt="bin.base64">AAECAwT/</Bin>'
    f'<Kept dt:dt="string" xml:space="preserve">  two  </Kept><Min dt:dt="i4">-2147483648</Min>'
    f'<Max dt:dt="ui4">4294967295</Max></RootXML>',
    # A request and a reply of the object commands.
    f'<RootXML {NS}><ID dt:dt="ui4">7</ID><Lock dt:dt="ui4">1</Lock><ObjExtraInfo dt:dt="ui4">0</ObjExtraInfo>'
    f'<Table dt:dt="ui4">17</Table></RootXML>',
    f'<RootXML {NS}><Data dt:dt="string">&lt;RootXML {NS.replace(chr(34), "&quot;")}&gt;&lt;MaxSessions '
    f'dt:dt=&quot;ui4&quot;&gt;25&lt;/MaxSessions&gt;&lt;/RootXML&gt;</Data><Name dt:dt="string">TS 1</Name>'
    f'<Result><ErrCode dt:dt="ui4">0</ErrCode><ErrEx dt:dt="ui4">0</ErrEx><ErrInfo dt:dt="string"></ErrInfo>'
    f'</Result></RootXML>',
    # Nested sets, an empty nested element, numbered lists.
    f'<RootXML {NS}><Sites><Site0001><SiteID dt:dt="ui4">1</SiteID><Name dt:dt="string">North</Name>'
    f'</Site0001><Site0002><SiteID dt:dt="ui4">2</SiteID><Empty/></Site0002></Sites>'
    f'<items><item_0 dt:dt="ui4">4</item_0><item_1 dt:dt="ui4">9</item_1></items></RootXML>',
    # Duplicate names: nested sets accumulate with duplicates allowed, scalars replace.
    f'<RootXML {NS}><A><x dt:dt="ui4">1</x></A><A><y dt:dt="ui4">2</y></A><B dt:dt="i4">1</B>'
    f'<B dt:dt="i4">2</B><A dt:dt="string">s</A></RootXML>',
    # Smaller integer kinds, booleans, kinds that are dropped.
    f'<RootXML {NS}><a dt:dt="i2">-300</a><b dt:dt="i1">-5</b><c dt:dt="ui1">200</c><d dt:dt="ui2">65535</d>'
    f'<e dt:dt="boolean">true</e><f dt:dt="boolean">0</f><g dt:dt="int"> +12 </g><h dt:dt="i8">5</h>'
    f'<i dt:dt="r8">1.5</i><j dt:dt="dateTime">2020-01-01T00:00:00</j></RootXML>',
    # The datatypes namespace under another prefix, an unbound dt, a foreign namespace.
    '<RootXML><a xmlns:q="urn:schemas-microsoft-com:datatypes" q:dt="ui4">5</a>'
    '<b xmlns:dt="urn:other" dt:dt="ui4">6</b><c dt:dt="ui4">7</c>'
    f'<d {NS} dt:dt="i4">-8</d></RootXML>',
    # Escapes, character references, CDATA, comments, mixed content, non-ASCII.
    f'<?xml version="1.0" encoding="UTF-8"?><!-- c --><RootXML {NS}><s dt:dt="string">&lt;&amp;&gt;&quot;&apos;'
    f'&#65;&#x20AC;&#x1F600;</s><t dt:dt="string"><![CDATA[<raw> & ]]>tail</t>'
    f'<u dt:dt="string">a<!-- x -->b<?pi x?>c</u><\u00e9l\u00e8ve dt:dt="string">\u00e7a \u4e2d</\u00e9l\u00e8ve>'
    f'<w dt:dt="string">line\r\nbreak\ttab</w><v>  untyped  </v></RootXML>',
    # Base64 laid out over lines, with padding.
    f'<RootXML {NS}><k dt:dt="bin.base64">\n  AAEC\n  AwQF\n  Bg==\n</k><l dt:dt="bin.base64">QQ==</l>'
    f'<m dt:dt="bin.base64">QUI=</m></RootXML>',
    # Another root, no root children, malformed, a DOCTYPE.
    f'<Other {NS}><a dt:dt="ui4">1</a></Other>',
    f'<RootXML {NS}></RootXML>',
    f'<RootXML {NS}><a dt:dt="ui4">1</a>',
    '<!DOCTYPE r [<!ENTITY e "x">]><RootXML><a>&e;</a></RootXML>',
    # One value each: small inputs, where a mutation reaches the value itself.
    f'<RootXML {NS}><b dt:dt="bin.base64">QQ==</b></RootXML>',
    f'<RootXML {NS}><s dt:dt="string">x</s></RootXML>',
    f'<RootXML {NS}><n><u dt:dt="ui4">1</u></n></RootXML>',
    # Deep nesting.
    '<RootXML>' + ''.join(f'<n{i}>' for i in range(40)) + '<v dt:dt="ui4">1</v>'
    + ''.join(f'</n{i}>' for i in reversed(range(40))) + '</RootXML>',
]


def write_corpus(target, seeds):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    wanted = set()
    for seed in seeds:
        name = hashlib.sha1(seed).hexdigest()
        wanted.add(name)
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            with open(path, 'wb') as f:
                f.write(seed)
    for name in os.listdir(folder):
        if name not in wanted:
            os.remove(os.path.join(folder, name))


def frame(text, compressed, command=10, flags_extra=0):
    """A received frame of the remote-settings protocol carrying text."""
    if text is None:
        payload = struct.pack('<I', 0)
    else:
        body = text + b'\0'
        data = zlib.compress(body) if compressed else body
        payload = struct.pack('<I', len(body)) + data
    flags = 0x2 | 0x4 | (0x1 if compressed else 0) | flags_extra
    header = struct.pack('<IIHHII', 0x517A0011, 1, command, flags, 20 + len(payload), 7)
    return header + payload


def reverse_bits(data):
    return bytes(int(f'{b:08b}'[::-1], 2) for b in data)


def cipher(name, key, plain):
    out = subprocess.run(['openssl', 'enc', name, '-K', key.hex(), '-nopad'], input=plain,
                         stdout=subprocess.PIPE, check=True)
    return out.stdout


def padded_utf16(text, block):
    raw = text.encode('utf-16-le') + b'\0\0'
    return raw + b'\0' * (-len(raw) % block)


AES_KEY = b'k#7Q!m=Lx;W2^r\xb7\x00'
DES_KEY = b'Vivid raincoat\0\0'


def aes_password(text):
    return cipher('-aes-128-ecb', AES_KEY, padded_utf16(text, 16))


def des_password(text, unicode=True):
    plain = padded_utf16(text, 8) if unicode else text.encode() + b'\0' * (8 - len(text.encode()) % 8)
    return reverse_bits(cipher('-des-ede-ecb', reverse_bits(DES_KEY), reverse_bits(plain)))


def password_seed(shape, number, value):
    return bytes([shape]) + struct.pack('<I', number & 0xFFFFFFFF) + value


def png(width, height):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    # Filter byte 0, then RGBA pixels, per row.
    rows = b''.join(b'\0' + bytes(c for x in range(width) for c in (40 * x, 60 * y, 90, 200))
                    for y in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))


def dib(width, height, bits):
    """BITMAPINFOHEADER (height doubled for the AND mask), palette, XOR and AND bitmaps."""
    colors = 1 << bits if bits <= 8 else 0
    header = struct.pack('<IiiHHIIiiII', 40, width, 2 * height, 1, bits, 0, 0, 0, 0, 0, 0)
    palette = b''.join(bytes([i * 37 % 256, i * 91 % 256, i * 13 % 256, 0]) for i in range(colors))
    xor_stride = (width * bits + 31) // 32 * 4
    xor = bytes((x * 7 + y * 3) % 256 for y in range(height) for x in range(xor_stride))
    and_stride = (width + 31) // 32 * 4
    mask = bytes(0x55 if y % 2 else 0 for y in range(height) for _ in range(and_stride))
    return header + palette + xor + mask


def ico(images):
    """images: (width, height, bits, data)."""
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b''
    for width, height, bits, data in images:
        out += struct.pack('<BBBBHHII', width % 256, height % 256, 0, 0, 1, bits, len(data), offset + len(body))
        body += data
    return out + body


REG_UTF8 = (
    'Windows Registry Editor Version 5.00\n\n'
    '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\n'
    '"Debug"=dword:00000001\n"File"="/var/log/qz/PowerShell.txt"\n"LogMaxSize"=dword:03200000\n'
    '"TlsPinSHA256"="0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"\n\n'
    '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\Settings]\n'
    '"PasswordKey"=hex:56,69,76,69,64,20,72,61,69,6e,\\\n  63,6f,61,74\n'
    '"DefaultLclAdminPW"="a \\"quoted\\" \\\\ text"\n@="default"\n'
    '"Path"=hex(2):25,00,51,00,7a,00,25,00,00,00\n"Gone"=-\n\n'
    '[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\Old]\n'
)


def write_utf16_dictionary():
    """xml_utf16.dict: the tokens of xml.dict as UTF-16LE code units."""
    lines = ['# Tokens of property-set XML as UTF-16LE code units (libFuzzer dictionary);',
             '# written by seeds.py from xml.dict.']
    with open(os.path.join(HERE, 'xml.dict'), encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line.startswith('"'):
                continue
            token = line[1:-1].encode('utf-8').decode('unicode_escape').encode('utf-16-le')
            lines.append('"' + ''.join(f'\\x{b:02X}' for b in token) + '"')
    with open(os.path.join(HERE, 'xml_utf16.dict'), 'w', encoding='ascii') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    write_utf16_dictionary()
    utf8 = [x.encode('utf-8') for x in XML]
    write_corpus('fuzz_xml_utf8', utf8)
    write_corpus('fuzz_frame_xml', utf8)
    utf16 = [x.encode('utf-16-le') for x in XML]
    utf16.append('\ufeff'.encode('utf-16-le') + XML[0].encode('utf-16-le'))
    utf16.append(XML[0].encode('utf-16-le')[:-3])  # odd length, cut inside a unit
    write_corpus('fuzz_xml_utf16', utf16)

    frames = [frame(x, True) for x in utf8[:6]]
    frames += [frame(utf8[0], False), frame(utf8[8], False), frame(None, False)]
    frames.append(frame(utf8[1], True, flags_extra=0x8))
    frames.append(frame(b'not xml', True))
    write_corpus('fuzz_frame', frames)

    aes = aes_password('s3cret!')
    pw = [
        # AES under "Password" / "HALBWBuffSize" and under the device names.
        password_seed(0x00, len(aes), aes),
        password_seed(0x10, 48, aes_password('sixteen chars ok')),
        password_seed(0x08, len(aes), aes),             # size as decimal text
        password_seed(0x04, len(aes), aes),             # size as a signed value
        password_seed(0x00, 32, aes),                   # size that disagrees
        # Triple DES, PassUnicode = 1 (and 0: narrow text), with and without suffix.
        password_seed(0x00, 1, des_password('hunter2')),
        password_seed(0x10, 1, des_password('P\u00e4ssw\u00f6rd')),
        password_seed(0x00, 0, des_password('narrow', unicode=False)),
        # Clear text values.
        password_seed(0x01, 1, 'clear'.encode('utf-16-le')),
        password_seed(0x02, 1, b'clear narrow'),
        password_seed(0x03, 0, b''),
    ]
    write_corpus('fuzz_password', pw)

    icons = [
        ico([(2, 2, 32, dib(2, 2, 32)), (4, 4, 8, dib(4, 4, 8))]),
        ico([(8, 8, 1, dib(8, 8, 1)), (3, 3, 4, dib(3, 3, 4)), (3, 2, 24, dib(3, 2, 24))]),
        ico([(3, 3, 32, png(3, 3))]),
        dib(4, 4, 4),
        png(2, 2),
    ]
    write_corpus('fuzz_icon', icons)

    reg = [
        REG_UTF8.encode('utf-8'),
        b'\xef\xbb\xbf' + REG_UTF8.encode('utf-8'),
        b'\xff\xfe' + REG_UTF8.replace('\n', '\r\n').encode('utf-16-le'),
        b'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"x"=dword:xyz\r\n',
        b'REGEDIT4\n\n[HKEY_CURRENT_USER\\A\\\\B]\n',
    ]
    write_corpus('fuzz_regfile', reg)
    return 0


if __name__ == '__main__':
    sys.exit(main())
