var s = '', t = '', a = [];
for (var i = 0; i < 300; i++) {
  s += i % 10;
  if (i % 7 == 0) a.push(s);
  t = 'b' + t + 'c';
}
var u = a[20] + 'x', v = s + 'y', w = s + 'z', o = {};
o[s] = 1;
s += 'k';
o[s] = v.length + w.length;
for (var k in o) u += k.charAt(k.length - 1);
[u.length, v.slice(-3), w.slice(-3), t.length, a.join('|').length, s.indexOf('k')].join();
