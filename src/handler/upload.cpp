/*
 * Takes an image from a multipart form, hands its name and content to the image service and
 * answers with the resulting URL.
 */
#include "model/upload.h"

#include <optional>
#include <string>

#include "handler/handler.h"
#include "handler/route_docs.h"
#include "http/multipart.h"
#include "response/response.h"

namespace handler {

RouteDoc docs::UploadImage() {
  return {.operation = "UploadImage",
          .summary = "Upload a material image",
          .description =
              "A .jpg, .jpeg, .png, .gif, .bmp or .webp file up to "
              "5 MiB; answers the URL under /uploads to put into a "
              "material.",
          .body = {.form_file = "image"},
          .answer = Data<model::UploadedImage>()};
}

void Handler::UploadImage(http::Context& c) {
  std::optional<http::FormFile> file = http::FormFileOf(c, "image");
  if (!file) {
    response::BadRequest(c, "请选择要上传的图片");
    return;
  }
  auto url = image_upload_service_.Save(file->filename, file->content);
  if (!url) {
    const util::Error& err = url.error();
    // The size and type limits are not tested in this handler. The service reports them as these
    // two errors, which the client can correct and so gets as 400; other errors become 500.
    if (err.Is(service::ErrImageTooLarge) || err.Is(service::ErrImageType)) {
      response::BadRequest(c, err.text());
    } else {
      response::InternalError(c, err.text());
    }
    return;
  }
  // Moves the URL out of the result, so url must not be read after this.
  response::Success(c, model::UploadedImage{std::move(*url)});
}

}  // namespace handler
