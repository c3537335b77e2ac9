#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the application need; only what is
# missing, so a second run costs nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev libcups2-dev
  # PDFs put together: metadata, embedded files, merged printouts with an outline.
  libqpdf-dev
  # Internet messages (.eml) parsed by a MIME library.
  libgmime-3.0-dev
  # The message renderer (Qt WebEngine); its helper process is a package of its own.
  qt6-webengine-dev libqt6webenginecore6-bin
  # TIFF and WebP pictures attached to mail, printed with the batch's attachments.
  qt6-image-formats-plugins
  # Office and OpenDocument attachments are printed through LibreOffice, which the package only
  # recommends; the tests convert with it.
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  cups cups-client cups-filters printer-driver-cups-pdf
  xvfb xauth poppler-utils imagemagick
  # The window test sends a close request as a window manager does.
  libxcb1-dev
  # Fonts with the metrics of those mail is written in: Arial, Times New Roman and Courier New;
  # Calibri and Cambria.
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
  # Chinese, Japanese and Korean: without a font for them such mail prints as blanks.
  fonts-noto-cjk
  # Emoji in colour, as mail applications draw them; without it they print as blanks.
  fonts-noto-color-emoji
  desktop-file-utils appstream dpkg-dev fakeroot
  # The cluster engines the batch's shards are tested on: a private Slurm cluster (with its own
  # munge) and GNU parallel.
  slurm-wlm munge parallel
  # A test holds the converter's code page tables against ICU's; the product does not link it.
  libicu-dev
  # The package's checks (lintian; hardening-check comes with devscripts) and the static checks.
  lintian devscripts clang-tidy
)
if [ "${QUILLMERE_EXTRA_PACKAGES:-}" != "" ]; then
  # shellcheck disable=SC2206
  packages+=(${QUILLMERE_EXTRA_PACKAGES})
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
