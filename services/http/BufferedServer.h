#pragma once

#include "Responder.h"

#include <httplib.h>
#include <string_view>

namespace pinpost::http {

// Inside this layer only (Site.h is the way in): an httplib::Server that answers one whole
// request already held in memory: request parsing,
// routing and responses stay the library's, but no worker thread ever waits on a socket.
// A connection closes after any answer of status 400 or above, so that what follows a refused
// request is never read as further requests.
class BufferedServer : public httplib::Server {
public:
    // `request` holds exactly one request (as FrameRequest found it); `last` asks the library to
    // announce that the connection closes after this answer.
    Answer AnswerRequest(std::string_view request, const Peer& peer, bool last);
};

} // namespace pinpost::http
