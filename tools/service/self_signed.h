// A throw-away self-signed certificate for the TLS mode of the service.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace service {

// A fresh key and a certificate for 127.0.0.1 signed with it; the caller
// frees both. False when OpenSSL fails.
bool MakeSelfSignedCertificate(X509** certificate, EVP_PKEY** key);

}  // namespace service
