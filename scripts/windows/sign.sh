#!/usr/bin/env bash
# Signs Windows program files in place (Authenticode, SHA-256) with the certificate that the
# environment names; does nothing without one.
#   VELTRIM_SIGN_CERT      the certificate (chain), PEM or DER; or a PKCS#12 file holding key and chain
#   VELTRIM_SIGN_KEY       its private key, PEM or DER (not with PKCS#12)
#   VELTRIM_SIGN_PASSWORD  a file holding the key's or the PKCS#12 file's password (optional)
#   VELTRIM_SIGN_TIMESTAMP a time-stamping server's address (optional; the signature then outlives
#                          the certificate)
# Usage: sign.sh FILE...
set -euo pipefail

[ -n "${VELTRIM_SIGN_CERT:-}" ] || exit 0
credentials=()
case "$VELTRIM_SIGN_CERT" in
    *.p12 | *.pfx) credentials=(-pkcs12 "$VELTRIM_SIGN_CERT") ;;
    *) credentials=(-certs "$VELTRIM_SIGN_CERT" -key "${VELTRIM_SIGN_KEY:?VELTRIM_SIGN_KEY names no key}") ;;
esac
[ -z "${VELTRIM_SIGN_PASSWORD:-}" ] || credentials+=(-readpass "$VELTRIM_SIGN_PASSWORD")
[ -z "${VELTRIM_SIGN_TIMESTAMP:-}" ] || credentials+=(-ts "$VELTRIM_SIGN_TIMESTAMP")

for file in "$@"; do
    osslsigncode sign "${credentials[@]}" -h sha256 -n "Вельтрим" -in "$file" -out "$file.signed" >/dev/null
    mv "$file.signed" "$file"
done
