// Carries the precompiled system headers the graphical layers' tests reuse.
