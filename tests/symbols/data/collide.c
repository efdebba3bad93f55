/* Two functions whose names have the same djb2 hash ("ab" and "bA"), compiled from a folder
   whose name is not ASCII. */
int Total;

int ab(int x) {
  return x + 1;
}

int bA(int x) {
  return x * 2;
}

void _start(void) {
  Total = ab(1) + bA(2);
  for (;;) {
  }
}
