'ab
cd'