object ListSelectForm: TListSelectForm
  Left = 0
  Top = 0
  BorderStyle = bsNone
  ClientHeight = 62
  ClientWidth = 120
  ItemHeight = 15
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  object ListBox1: TListBox
    Align = alClient
  end
end
