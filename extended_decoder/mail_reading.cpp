#include "mail_reading.hpp"

namespace dezarnx {

MailReading::MailReading(FileUnderWay& file) : file_(file) {}

void MailReading::start_input() {}

int MailReading::take(const char*, std::size_t, const Line& line, Failure& failure) { return read_text(line, failure); }

Failure MailReading::end_input() { return {}; }

Failure MailReading::end_run(bool) { return {}; }

int MailReading::read_text(const Line& line, Failure& failure) { return classify_line(file_, line, failure); }

}  // namespace dezarnx
