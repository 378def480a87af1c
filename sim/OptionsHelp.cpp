#include "sim/Options.h"

#include <cstdio>

void PrintHelp()
{
    std::fputs(R"(Usage: kovalen-vreader [OPTIONS]
A virtual contactless reader for pcscd: connects to vpcd as the card (TCP,
each message a 2-byte big-endian length and its bytes), answers the reader's
own FF commands and emulates the card placed on it. Closing the link removes
the card; when vpcd goes away it reconnects every 100 ms. SIGTERM or SIGINT
ends it cleanly. --version prints the program's version.

Link
  --host H                 vpcd host (default 127.0.0.1)
  --port N                 vpcd port (default 35963 = "Virtual PCD 00 00";
                           35964 = "Virtual PCD 00 01")
  --profile FILE|NAME      ini-style file of "option = value" lines (option
                           names without the dashes, [sections] and ';'/'#'
                           comments ignored, relative paths taken from the
                           file's folder). A NAME without '/' that is not a
                           file is data/NAME.ini beside the executable
                           (passport, idcard, cpu...). Command-line options
                           override it; --sw adds to its rules.
  --exchange-log FILE      append one line per event and flush it:
                             "> HEX"  command APDU as received
                             "< HEX"  response APDU as sent
                             "# TEXT" link and controls: "card inserted ...",
                                      "power on", "power off", "reset",
                                      "atr HEX", "card removed after N
                                      commands", "link closed by vpcd"

Reader
  --card KIND              passport (default), idcard, cpu, s50, s70,
                           ultralight. Card-information reply (FF CA 01 00 00):
                           type code (0001 S50, 0002 S70, 0003 Ultralight,
                           A000 Type A CPU / passport, B000 Type B passport,
                           B100 identity card), UID length, UID [, SAK], 9000
  --type-b                 the passport answers as a Type B card (B000)
  --no-pcsc-atr            ATR 3B 80 80 01 01 (no card name) instead of
                           3B 8F 80 01 80 4F 0C A0 00 00 03 06 SS NN NN
                           00 00 00 00 TCK (SS 03 Type A, 07 Type B;
                           NN NN the card name = the type code above)
  --reader-desc TEXT       reply of FF 00 F1 00 00 (UTF-8, zero-terminated)
  --sysparams HEX16        initial 8-byte block of FF 00 05 00 00
                           (default 0001000A000350A8)
  --rfparams HEX32         initial 16-byte block of FF 00 05 10 00; byte 0 is
                           the register version and stays as given when
                           FF 00 05 11 10 writes the block
                           (default 880000CF0F3F550A0000008F0F3F5538)
                           Written blocks are kept while the program runs.

Travel document (--card passport)
  --data DIR               data set: one file per elementary file, named by
                           its identifier in 4 upper-case hex digits (011E,
                           0101, 0102, 010B, 010C, 010F, 011D...). Default:
                           data/passport beside the executable, or a small
                           built-in specimen (EF.COM and DG1) without it.
  --mrz KEY                24-character BAC key (default: from DG1's MRZ)
  --rnd-icc HEX16          fixed RND.ICC for every GET CHALLENGE
  --k-icc HEX32            fixed K.ICC for MUTUAL AUTHENTICATE
  --pace MODE              PACE (ECDH generic mapping) beside BAC:
                             off   no EF.CardAccess, BAC only (default)
                             both  EF.CardAccess offers PACE; BAC still works
                             only  PACE only; MUTUAL AUTHENTICATE answers 6D00
  --can DIGITS             Card Access Number, a second PACE password
  --pace-curve ID          standardised domain parameters 8..18 (default 13,
                           brainpoolP256r1; 12 NIST P-256, 15 P-384, 17
                           brainpoolP512r1, 18 P-521...)
  --pace-cipher NAME       3des, aes128 (default), aes192 or aes256; after
                           PACE secure messaging uses that cipher (AES: CMAC,
                           16-byte counter from 0). READ BINARY with the odd
                           INS B1 (offset in DO'54', data in DO'53') reads
                           past 0x7FFF under secure messaging.
  --pace-nonce HEX         fixed nonce s (16 bytes) instead of a random one
  --pace-map-key HEX       fixed mapping private key of the chip
  --pace-ephemeral-key HEX fixed ephemeral private key of the chip (these
                           three replay the ICAO PACE worked example)
  --sm-errors FORM         how a protected command that fails without data
                           (missing file, --sw rule...) is answered:
                             plain           the bare status word; the counter
                                             moved once, for the command
                             protected       DO'99' (status) + DO'8E', then the
                                             same status word: the chip's
                                             status inside secure messaging
                                             (default)
                             protected-9000  DO'99' + DO'8E', then 90 00
                           (protected forms move the counter twice)
                           Broken secure messaging (wrong MAC, missing or
                           malformed data objects) is always answered with a
                           bare 6988 or 6987 and ends the session.
  --aa-key FILE            active-authentication private key (PEM, RSA or EC)
                           answering INTERNAL AUTHENTICATE under secure
                           messaging (default: aa-key.pem of the data set,
                           when present; without a key: 6D00)
  --aa-clone               answer INTERNAL AUTHENTICATE with a fresh key of
                           the same kind instead (a cloned chip)
  --sod-corrupt-hash N     change the hash of data group N inside EF.SOD
  --sod-corrupt-signature  change one byte of EF.SOD's signature
  Behaviour: the LDS application A0 00 00 02 47 10 01 need not be selected
  first. Plain SELECT / READ BINARY work until BAC succeeds; after that they
  answer 6982 until power-off (only secure messaging reaches the files), and
  any plain command ends a running secure-messaging session. GET CHALLENGE
  takes Le 08 (or 00). MUTUAL AUTHENTICATE without a challenge: 6985; wrong
  MAC or RND.ICC (a wrong MRZ key): 6300 without data; one attempt per
  challenge. READ BINARY: offset at or past the end 6B00; fewer bytes left
  than asked: those bytes and 6282. Unknown file 6A82, no file selected 6986.

Identity card (--card idcard)
  --idcard FILE            the whole record (3 big-endian lengths, text,
                           photo, fingerprint); default data/idcard-resident.bin
  --chunk N                data bytes per FF B1 reply (1-510, default 510);
                           an offset at or past the end answers 6B00

CPU card (--card cpu)
  --cpu-3des-key HEX32     default 404142434445464748494A4B4C4D4E4F
  --cpu-sm4-key HEX32      default 0123456789ABCDEFFEDCBA9876543210
  --cpu-auth-header HEX10  external authenticate header (default 0082000008)
  --cpu-auth-alg ALG       3des (default), sm4 or any: how the external
                           authenticate cryptogram is checked against the
                           last challenge: 3DES-ECB(key, challenge), or
                           c = SM4(key, challenge || 00*8), c[i] ^ c[i+8]
  --cpu-apdu-table FILE    lines "COMMANDHEX = RESPONSEHEX", exact match,
                           looked up first; blank and '#'/';' lines skipped
  Built in: GET CHALLENGE 00 84 00 00 08 (or 04): random bytes + 9000;
  INTERNAL AUTHENTICATE 00 88 00 00 08 + 8 bytes: 3DES-ECB(3des key) + 9000;
  header + 8 bytes: 9000 or 6982, 6984 without a challenge (one attempt per
  challenge). Anything else: 6D00.

Fault injection
  --remove-after N         answer N command APDUs, then take the card away
                           while the next one is in flight (the link closes
                           without an answer). Happens once per run.
  --reinsert-after-ms M    after such a removal, come back after M ms
                           (default: stay away). pcscd looks at the slot
                           a few times a second: an absence much shorter
                           than a second may pass unseen.
  --corrupt-mac N          flip one bit of the MAC of the Nth protected
                           response (counted from 1 over the whole run)
  --sw PREFIX=SW           repeatable: a command starting with PREFIX (hex)
                           gets only the status word SW. Matched against the
                           command as received (any card, reader commands
                           too), and for the travel document's protected
                           commands also against their plain form (CLA
                           without SM bits, INS, P1, P2, Lc and plain data,
                           Le), answered as --sm-errors says. Example:
                           --sw 00A4020C02010B=6A82 hides DG11 in both forms.
  --sw-at N=SW             the Nth command APDU (counted from 1 over the
                           whole run, as --remove-after counts) gets only
                           the status word SW; a protected command of the
                           travel document gets it inside secure messaging,
                           as --sm-errors says
  --empty-read             READ BINARY answers no data (plain: 9000 alone;
                           protected: DO'99' + DO'8E' without DO'87'); FF B1
                           answers 90 00 alone
  --announce-length N[@FID]
                           the elementary file (every one, or only FID) has
                           its length header replaced to announce N value
                           bytes (81/82 form, 83 above 65535); the identity
                           record's three lengths are set to add up to N - 6
  --rate 106|212|424|848   delay each answer by its air time at that bit
                           rate: (command + response + 8 framing bytes)
                           x 10 bits / rate + 250 us turnaround (8 data bits
                           plus parity or start/stop per byte; block header,
                           CRC, SOF/EOF per frame; the card's frame delay
                           and the reader's firmware per exchange)
  --stall-ms MS[@N]        hold every answer back MS milliseconds (a card
                           that stalls), from the Nth command APDU of the
                           run on (default 1); the reader's own commands too

Exit status: 0 after SIGTERM/SIGINT, 2 for a usage or data error.
)",
               stdout);
}
