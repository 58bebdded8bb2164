object SelectServerForm: TSelectServerForm
  Left = 300
  Top = 200
  BorderStyle = bsDialog
  Caption = '伺服器選擇'
  ClientHeight = 412
  ClientWidth = 372
  Position = poScreenCenter
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  OnShow = FormShow
  object KwLabel1: TKwLabel
    Left = 37
    Top = 8
    Caption = '選擇伺服器：'
  end
  object KwImage1: TKwImage
    Left = 16
    Top = 8
    Width = 15
    Height = 16
    Stretch = True
    Transparent = True
    Visible = False
  end
  object KwImage2: TKwImage
    Left = 16
    Top = 8
    Width = 15
    Height = 16
    Stretch = True
    Transparent = True
  end
  object KwLabel2: TKwLabel
    Left = 131
    Top = 6
    Width = 233
    Height = 22
    AutoSize = False
    WordWrap = True
    Caption = ''
  end
  object Bevel1: TBevel
    Left = 8
    Top = 360
    Width = 356
    Height = 48
  end
  object OKBtn: TBitBtn
    Left = 25
    Top = 369
    Width = 94
    Height = 30
    Kind = bkOK
    Caption = '選 取'
    Enabled = False
  end
  object BitBtn1: TBitBtn
    Left = 135
    Top = 369
    Width = 94
    Height = 30
    Caption = '更 新'
    OnClick = BitBtn1Click
  end
  object CancelBtn: TBitBtn
    Left = 247
    Top = 369
    Width = 94
    Height = 30
    Kind = bkCancel
    Caption = '取 消'
  end
end
