#pragma once

#include "http/message.h"
#include "services.h"

#include <string>

namespace gx::exporting {

// /functions/v1/export-company: the whole of one company's data as one zip
// file, made while it is sent. Only an active owner of the company gets it.
//
// The answer is a run of frames, each a type byte, a 4-byte big-endian
// length and that many bytes: 'D' a piece of the zip file (the pieces in
// order are the file), 'P' progress as JSON {"done","total"}, 'E' a failure
// part-way as JSON {"error"} (the file is then incomplete and must not be
// kept), and 'F' the end as JSON {"bytes"}: a file is whole only when 'F'
// came. A plain zip download could not say that it broke off.
void exportCompany(Services &services, const Identity &who, const http::Request &request,
                   http::Response &response);

// One frame as it goes on the wire.
std::string frame(char type, std::string_view payload);

} // namespace gx::exporting
