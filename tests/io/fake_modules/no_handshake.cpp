// A library in the module's place that is no module of this program: no handshake.

extern "C" int twolayer_something_else() { return 0; }
