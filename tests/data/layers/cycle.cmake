# A layer list in which common uses a layer listed after it.
set(FRX_LAYERS
  "platform     | platform     | "
  "common       | common       | platform report_model"
  "report/model | report_model | common"
)
