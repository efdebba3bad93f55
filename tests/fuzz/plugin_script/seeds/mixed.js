function init() { Debug.enableOverrideInst([1],[1]); return TargetInterface.peekBytes(0, 4); }
function getPages() { return {}; }
