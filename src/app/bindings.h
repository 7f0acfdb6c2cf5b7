#pragma once

class Platform;
struct Program;

// Connects every unit event the program handles to its handler. No other
// event has one: the rest is Qt's default behaviour.
void bindEvents(Program &program, Platform &platform);
