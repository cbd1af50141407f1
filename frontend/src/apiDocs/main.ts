// The page at /api/docs: the server's OpenAPI document in Swagger UI, an
// entry of its own so that the viewer never loads with the application.
import SwaggerUI from 'swagger-ui-dist/swagger-ui-es-bundle.js'
import 'swagger-ui-dist/swagger-ui.css'

SwaggerUI({
  url: '/api/openapi.json',
  dom_id: '#api-docs',
  deepLinking: true,
  // The default sends the document to an outside validator for a badge.
  validatorUrl: null,
})
