#!/usr/bin/env bash
# Makes certs/cryptopro.cer, our own stand-in for the CSP vendor's GOST root certificate: self-signed,
# a GOST R 34.10-2012 (256) key, signed with GOST R 34.11-2012/34.10-2012 (256), with the vendor's
# subject and validity. Needs Debian's GOST engine (libengine-gost-openssl). The key is thrown away:
# nothing is ever signed with it again.
set -euo pipefail
OUT=${1:-$(cd "$(dirname "$0")" && pwd)/cryptopro.cer}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

cat > ca.cnf <<'CNF'
[ ca ]
default_ca = standin
[ standin ]
dir = .
database = index.txt
new_certs_dir = .
serial = serial
policy = anything
unique_subject = no
copy_extensions = none
[ anything ]
commonName = supplied
organizationName = optional
localityName = optional
stateOrProvinceName = optional
countryName = optional
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = CryptoPro GOST Root CA
O = LLC \"Crypto-Pro\"
L = Moscow
ST = Moscow
C = RU
[ root ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, digitalSignature, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF
touch index.txt
echo 2F0CD27E0000000001 > serial

openssl genpkey -engine gost -algorithm gost2012_256 -pkeyopt paramset:A -out key.pem 2> /dev/null
openssl req -engine gost -new -key key.pem -config ca.cnf -md_gost12_256 -out req.pem 2> /dev/null
# openssl ca is the one command of this OpenSSL that takes explicit validity dates.
openssl ca -engine gost -batch -selfsign -config ca.cnf -keyfile key.pem -in req.pem -md md_gost12_256 \
    -extensions root -startdate 20181115141409Z -enddate 20331115141409Z -notext -out cert.pem 2> /dev/null
openssl x509 -in cert.pem -outform DER -out "$OUT"
echo "wrote $OUT"
