#include "platform/gtk/run.hpp"

int main(int argc, char** argv) { return platform::gtk::run(argc, argv); }
