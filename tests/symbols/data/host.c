/* A host program whose first loadable segment starts with the ELF header, before its first
   allocated section. */
int Value = 3;
int aZero[100];

void _start(void) {
  for (;;)
    Value += aZero[Value & 63];
}
