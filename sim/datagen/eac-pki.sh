#!/bin/sh
# eac-pki.sh OUTDIR: the test PKI of terminal authentication, made afresh by
# every build of the sample data with OpenPACE's cvc-create and OpenSSL
# (nothing of it is kept in the sources). Into OUTDIR/eac:
#   ca/                 the CVCA (key and certificate) and the DV's key, for making more
#   terminal/           what a terminal is given: DV and Inspection System
#                       certificates and the IS key (read DG3 and DG4)
#   terminal-wrong-key/ the same certificates with another key
#   terminal-expired/   an IS certificate that expired a year ago
#   terminal-finger/    an IS certificate with the right to read DG3 only
#   terminal-link/      a link certificate to a second CVCA, its DV and IS
#   other-cvca/         the certificate of another CVCA (a chip of another country)
# and copies the CVCA certificate to every passport-eac-* data set as
# cvca.cvcert, the trust anchor the virtual chip reads.
set -eu
umask 077
out=$1/eac
rm -rf "$out"
mkdir -p "$out/ca" "$out/terminal" "$out/terminal-wrong-key" "$out/terminal-expired" \
         "$out/terminal-finger" "$out/terminal-link" "$out/other-cvca"

when() { date -u -d "$1" +%y%m%d; }
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:brainpoolP256r1 -outform DER -out "$1" 2>/dev/null; }
cvc() { cvc-create --scheme=ECDSA_SHA_256 "$@" >/dev/null; }

ca=$out/ca
key "$ca/cvca.pkcs8"
cvc --role=cvca --type=is --chr=UTCVCAKV00001 --expires="$(when '+5 years')" --sign-with="$ca/cvca.pkcs8" \
    --read-finger --read-iris --out-cert="$ca/cvca.cvcert"
cvc --role=dv_domestic --chr=UTDVKV0000001 --expires="$(when '+2 years')" --sign-with="$ca/cvca.pkcs8" \
    --sign-as="$ca/cvca.cvcert" --read-finger --read-iris --out-cert="$ca/dv.cvcert" --out-key="$ca/dv.pkcs8"

# The terminal: its IS certificate and key, beside the DV certificate.
t=$out/terminal
cp "$ca/dv.cvcert" "$t/dv.cvcert"
cvc --role=terminal --chr=UTISKV0000001 --expires="$(when '+3 months')" --sign-with="$ca/dv.pkcs8" \
    --sign-as="$ca/dv.cvcert" --read-finger --read-iris --out-cert="$t/is.cvcert" --out-key="$t/is.pkcs8"

cp "$ca/dv.cvcert" "$t/is.cvcert" "$out/terminal-wrong-key/"
key "$out/terminal-wrong-key/is.pkcs8"

e=$out/terminal-expired
cp "$ca/dv.cvcert" "$e/dv.cvcert"
cvc --role=terminal --chr=UTISKV0000002 --issued="$(when '-2 years')" --expires="$(when '-1 year')" \
    --sign-with="$ca/dv.pkcs8" --sign-as="$ca/dv.cvcert" --read-finger --read-iris \
    --out-cert="$e/is.cvcert" --out-key="$e/is.pkcs8"

f=$out/terminal-finger
cp "$ca/dv.cvcert" "$f/dv.cvcert"
cvc --role=terminal --chr=UTISKV0000003 --expires="$(when '+3 months')" --sign-with="$ca/dv.pkcs8" \
    --sign-as="$ca/dv.cvcert" --read-finger --out-cert="$f/is.cvcert" --out-key="$f/is.pkcs8"

# A second CVCA key, linked from the first; a DV and an IS under it.
l=$out/terminal-link
key "$ca/cvca2.pkcs8"
cvc --role=cvca --type=is --chr=UTCVCAKV00002 --expires="$(when '+6 years')" --sign-with="$ca/cvca.pkcs8" \
    --sign-as="$ca/cvca.cvcert" --key="$ca/cvca2.pkcs8" --read-finger --read-iris --out-cert="$l/link.cvcert"
cvc --role=dv_domestic --chr=UTDVKV0000002 --expires="$(when '+2 years')" --sign-with="$ca/cvca2.pkcs8" \
    --sign-as="$l/link.cvcert" --read-finger --read-iris --out-cert="$l/dv.cvcert" --out-key="$ca/dv2.pkcs8"
cvc --role=terminal --chr=UTISKV0000004 --expires="$(when '+3 months')" --sign-with="$ca/dv2.pkcs8" \
    --sign-as="$l/dv.cvcert" --read-finger --read-iris --out-cert="$l/is.cvcert" --out-key="$l/is.pkcs8"

key "$ca/other-cvca.pkcs8"
cvc --role=cvca --type=is --chr=XXCVCAKV00001 --expires="$(when '+5 years')" --sign-with="$ca/other-cvca.pkcs8" \
    --read-finger --read-iris --out-cert="$out/other-cvca/cvca.cvcert"

for set in "$1"/passport-eac-*; do
  [ -d "$set" ] && cp "$ca/cvca.cvcert" "$set/cvca.cvcert"
done
exit 0
