#!/usr/bin/env bash
# Builds the demonstration program with arm-none-eabi-gcc from demo.c and the start-up code and
# linker script of the simulated boards' test programs; demo.elf is committed. Run from this
# folder (tools/build-fixtures does). Paths in the debug information are relative to it; the
# start-up code is named as if it lay beside demo.c, where the build copies it.
set -euo pipefail
cd "$(dirname "$0")"
sim=../../tests/fixtures/firmware/sim
CC=${CC:-arm-none-eabi-gcc}
"$CC" -std=c11 -mthumb -mcpu=cortex-m3 -g -O0 -Wall -Wextra -Werror -ffreestanding -fno-common \
  -ffunction-sections -fdata-sections "-fdebug-prefix-map=$PWD=." \
  "-fdebug-prefix-map=$sim=." -I "$sim" \
  -nostdlib -nostartfiles -L "$sim" -T "$sim/sim_m3.ld" -Wl,--gc-sections -Wl,--build-id=none \
  -Wl,-z,max-page-size=16 -o demo.elf demo.c "$sim/sim_startup.c" -lgcc
echo "built demo.elf"
