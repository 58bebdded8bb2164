object AliasSetForm: TAliasSetForm
  Left = 300
  Top = 240
  BorderStyle = bsSingle
  Caption = '資料庫設定'
  ClientHeight = 189
  ClientWidth = 507
  Position = poDesktopCenter
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  object KwLabel1: TKwLabel
    Left = 40
    Top = 16
    Width = 80
    Height = 15
    AutoSize = False
    Caption = '資料庫型態'
  end
  object KwDBCEdit1: TKwDBCEdit
    Left = 130
    Top = 12
    Width = 111
    Height = 23
    ListValue = True
    ReadOnly = True
    ListItems.Strings = (
      'PARADOX'
      'MS SQL')
    ItemIndex = 0
    Text = 'PARADOX'
    AllowPop = True
    ShortCut = 115
    ReturnNext = True
    OnIndexChange = KwDBCEdit1IndexChange
  end
  object KwLabel2: TKwLabel
    Left = 40
    Top = 60
    Width = 80
    Height = 15
    AutoSize = False
    Caption = '資料庫路徑'
  end
  object KwDBCEdit2: TKwDBCEdit
    Left = 130
    Top = 56
    Width = 327
    Height = 23
    AllowPop = True
    ShortCut = 115
    ReturnNext = True
    OnPopClick = KwDBCEdit2PopClick
  end
  object KwLabel3: TKwLabel
    Left = 56
    Top = 104
    Width = 64
    Height = 15
    AutoSize = False
    Caption = '主機名稱'
    Enabled = False
  end
  object KwDBCEdit3: TKwDBCEdit
    Left = 130
    Top = 100
    Width = 327
    Height = 23
    Enabled = False
    AllowPop = True
    ShortCut = 115
    ReturnNext = True
    OnPopClick = KwDBCEdit3PopClick
  end
  object KwDBButton1: TKwDBButton
    Left = 128
    Top = 144
    Width = 105
    Height = 30
    Caption = '確定'
    ButtonAction = baNormal
    LogEventTableName = 'ACTIONLOG'
    OnClick = KwDBButton1Click
  end
  object KwDBButton2: TKwDBButton
    Left = 288
    Top = 144
    Width = 105
    Height = 30
    Caption = '取消'
    ButtonAction = baNormal
    LogEventTableName = 'ACTIONLOG'
    OnClick = KwDBButton2Click
  end
  object ListBox1: TListBox
    Left = 16
    Top = 136
    Width = 73
    Height = 41
    Visible = False
  end
end
