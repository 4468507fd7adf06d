/*
 * Passes run's result through end_process, whose return value becomes the exit status.
 */
#include "app/process_end.hpp"
#include "platform/gtk/run.hpp"

int main(int argc, char** argv) { return app::end_process(platform::gtk::run(argc, argv)); }
