#include "self_signed.h"

#include <openssl/x509v3.h>

namespace service {

bool MakeSelfSignedCertificate(X509** certificate, EVP_PKEY** key) {
  *certificate = nullptr;
  *key = EVP_EC_gen("P-256");
  if (*key == nullptr) return false;
  X509* cert = X509_new();
  // The value 2 selects X.509 version 3, which the extension below needs.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from one hour in the past, to allow for clock skew, until one day ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, *key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject is what makes it self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  // If the extension cannot be built, the certificate is still signed without it.
  X509_EXTENSION* altName = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
  if (altName != nullptr) {
    X509_add_ext(cert, altName, -1);
    X509_EXTENSION_free(altName);
  }
  // On failure both outputs are left null, with nothing for the caller to free.
  if (X509_sign(cert, *key, EVP_sha256()) == 0) {
    X509_free(cert);
    EVP_PKEY_free(*key);
    *key = nullptr;
    return false;
  }
  *certificate = cert;
  return true;
}

}  // namespace service
